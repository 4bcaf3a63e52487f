# The Windows build's targets, included by the top CMakeLists.txt when cross-compiling with MinGW-w64
# (./run windows). The libraries come from packaging/windows/deps.sh: a static Qt, libcurl on Schannel,
# libarchive with xz and zstd, libcrypto, ISA-L, GoogleTest; all linked statically into each program.

add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
# no MinGW runtime DLLs beside the programs either
add_link_options(-static -static-libgcc -static-libstdc++)

# the static libraries' own dependencies, which their find modules do not name
target_link_libraries(LibArchive::LibArchive INTERFACE PkgConfig::LZMA PkgConfig::ZSTD)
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

# the shell's shortcut and the display's modes, on the system's own interfaces
add_library(orvane_windows_shell STATIC
  launcher/shell_link.h launcher/shell_link_win.cpp
  game/screen_modes.h game/screen_modes_win.cpp)
target_link_libraries(orvane_windows_shell PUBLIC orvane_game_core orvane_util Qt6::Gui PRIVATE ole32 uuid shell32)

# the news panel without the browser engine, which Qt does not build with MinGW
add_library(orvane_windows_news STATIC
  launcher/news_browser.h launcher/news_browser.cpp launcher/text_news_browser.h launcher/text_news_browser.cpp)
target_link_libraries(orvane_windows_news PUBLIC orvane_util Qt6::Widgets)

# one launcher per game folder (the named mutex, the raise requests on a named pipe) and the close at
# the session's end
add_library(orvane_windows_instance STATIC
  launcher/single_instance.h launcher/single_instance_win.cpp launcher/raise_requests.cpp
  launcher/termination_signals.h launcher/termination_signals_win.cpp)
target_link_libraries(orvane_windows_instance PUBLIC orvane_util Qt6::Network)

if(ORVANE_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

# The update engine, on the portable file layer (util/file_ops.h, util/held_folder.h)
option(ORVANE_WINDOWS_ENGINE "Build the update engine in the Windows build" ON)
if(ORVANE_WINDOWS_ENGINE)
  add_subdirectory(update)
endif()
