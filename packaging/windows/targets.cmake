# The Windows build's targets, included by the top CMakeLists.txt when cross-compiling with MinGW-w64
# (./run windows). The libraries come from packaging/windows/deps.sh: a static Qt, libcurl on Schannel,
# libarchive with xz and zstd, libcrypto, ISA-L, GoogleTest; all linked statically into each program.

add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
# no MinGW runtime DLLs beside the programs either
add_link_options(-static -static-libgcc -static-libstdc++)

# the static libraries' own dependencies, which their find modules do not name
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
target_link_libraries(LibArchive::LibArchive INTERFACE PkgConfig::LZMA PkgConfig::ZSTD ZLIB::ZLIB BZip2::BZip2)
target_compile_definitions(LibArchive::LibArchive INTERFACE LIBARCHIVE_STATIC)
target_link_libraries(OpenSSL::Crypto INTERFACE ws2_32 crypt32 bcrypt)

# The launcher's resources (packaging/windows/orvane.rc.in): the manifest, which asks for administrator
# rights, the icon at 16 to 256 pixels from assets/icon.png, the version information with the server's
# title. orvane_windows_resources(<target>) builds them into a program.
enable_language(RC)
find_program(ORVANE_MAGICK NAMES convert magick REQUIRED)
set(ORVANE_WINDOWS_ICON ${CMAKE_BINARY_DIR}/orvane.ico)
add_custom_command(OUTPUT ${ORVANE_WINDOWS_ICON}
  COMMAND ${ORVANE_MAGICK} ${PROJECT_SOURCE_DIR}/assets/icon.png -define icon:auto-resize=256,64,48,32,16
          ${ORVANE_WINDOWS_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/assets/icon.png VERBATIM)
set(ORVANE_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/orvane.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/orvane.rc.in ${CMAKE_BINARY_DIR}/orvane.rc @ONLY)
add_custom_target(orvane_windows_icon DEPENDS ${ORVANE_WINDOWS_ICON})
function(orvane_windows_resources target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/orvane.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/orvane.rc TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${ORVANE_WINDOWS_ICON};${ORVANE_WINDOWS_MANIFEST}")
  add_dependencies(${target} orvane_windows_icon)
endfunction()

add_subdirectory(util)
add_subdirectory(game)
# the branding folder beside the launcher, read without following links
add_subdirectory(branding)
add_subdirectory(skin)
add_subdirectory(assets)

# The update engine, on the portable file layer (util/file_ops.h, util/held_folder.h)
add_subdirectory(update)
# orvane.exe: the window with the news panel of launcher/text_news_panel.h, the shortcut as a shell link
add_subdirectory(launcher)

if(ORVANE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
