orvane_add_test(publish_tests
  SOURCES publish_build_test.cpp publish_check_test.cpp publish_cli_test.cpp publish_guard_test.cpp publish_packer_test.cpp publish_preview_test.cpp publish_sevenzip_writer_test.cpp publish_sigv4_test.cpp publish_stored_chunks_test.cpp
  publish_objects_test.cpp publish_scan_test.cpp
  LIBS orvane_publish orvane_update_install)
add_dependencies(publish_tests orvane-publish)
# a published folder served on 127.0.0.1 and synchronised by the update passes
orvane_add_test(publish_roundtrip_tests
  SOURCES publish_roundtrip_test.cpp publish_remote_check_test.cpp publish_push_test.cpp
  LIBS orvane_update_test_support orvane_publish)
add_dependencies(publish_roundtrip_tests orvane-publish)

# the whole demo: publish, serve, and the launcher window (on a virtual X server) updating a folder
if(TARGET orvane)
  add_test(NAME demo_end_to_end
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ORVANE_DEMO_BIN=${CMAKE_BINARY_DIR}/bin ORVANE_DEMO_CLEAN=1
            ${CMAKE_SOURCE_DIR}/tools/demo.sh)
  set_tests_properties(demo_end_to_end PROPERTIES TIMEOUT 400 RUN_SERIAL ON)
endif()
# patches made by the publisher and the zstd command, applied as the launcher does
orvane_add_test(patch_tests SOURCES patch_test.cpp LIBS orvane_publish PkgConfig::ZSTD)
# patches made by builds from the kept earlier versions, rotated with the releases
orvane_add_test(publish_patches_tests SOURCES publish_patches_test.cpp LIBS orvane_publish)
# the worker pool of builds and pushes: its threads' names, its errors
orvane_add_test(publish_parallel_tests SOURCES publish_parallel_test.cpp LIBS orvane_publish_job LABELS threads)
# the brand command: a branding folder checked, its problems listed and both windows drawn with it
orvane_add_test(publish_brand_tests SOURCES publish_brand_test.cpp LIBS orvane_branding_test_support orvane_launcher_core Qt6::Gui)
add_dependencies(publish_brand_tests orvane-publish)
