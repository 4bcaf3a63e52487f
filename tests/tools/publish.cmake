orvane_add_test(publish_tests
  SOURCES publish_build_test.cpp publish_check_test.cpp publish_cli_test.cpp
  LIBS orvane_publish)
add_dependencies(publish_tests orvane-publish)
