orvane_add_test(publish_tests
  SOURCES publish_build_test.cpp publish_check_test.cpp publish_cli_test.cpp
  LIBS orvane_publish)
add_dependencies(publish_tests orvane-publish)
# a published folder served on 127.0.0.1 and synchronised by the update passes
orvane_add_test(publish_roundtrip_tests SOURCES publish_roundtrip_test.cpp LIBS orvane_update_test_support)
add_dependencies(publish_roundtrip_tests orvane-publish)
