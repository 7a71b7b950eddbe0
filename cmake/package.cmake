# The install-folder ZIP for Windows users (cmake --build --preset windows --target package):
#   Tivara Kelm/TivaraKelm.exe, uninstall.exe, update.url.example, app/ (the demo application, which
#   an integrator replaces with the real one) and, only when KELM_PACKAGE_PHP_DIR names a PHP for
#   Windows folder, php/ (otherwise the launcher downloads PHP at its first start), and, only when
#   KELM_PACKAGE_WEBVIEW2_LOADER names the vendor's WebView2Loader.dll, that file beside the launcher
#   (otherwise the launcher finds the installed runtime through its registration).
# Only the component "shell" goes into the archive, so that nothing of the test libraries can.
set(KELM_PACKAGE_PHP_DIR "" CACHE PATH "PHP for Windows folder (with php.exe) to put into the package as php/; empty: none")
set(KELM_PACKAGE_WEBVIEW2_LOADER "" CACHE FILEPATH "the vendor's 64-bit WebView2Loader.dll to put beside the launcher; empty: none")

# A launcher without a key takes any manifest its update server serves: such a package is made
# only when the build says so. The check runs first when the package is installed into CPack's
# staging folder; an install script run with -DKELM_ALLOW_UNSIGNED_UPDATES=ON says so too.
if(NOT KELM_UPDATE_PUBLIC_KEY)
  install(CODE "
    if(NOT DEFINED KELM_ALLOW_UNSIGNED_UPDATES)
      set(KELM_ALLOW_UNSIGNED_UPDATES ${KELM_ALLOW_UNSIGNED_UPDATES})
    endif()
    if(NOT KELM_ALLOW_UNSIGNED_UPDATES)
      message(FATAL_ERROR \"no package without KELM_UPDATE_PUBLIC_KEY (tools/release.py keygen); \"
                          \"configure with -DKELM_ALLOW_UNSIGNED_UPDATES=ON for one that takes unsigned updates\")
    endif()" COMPONENT shell)
endif()

set(package_root "Tivara Kelm")
install(TARGETS TivaraKelm uninstall RUNTIME DESTINATION "${package_root}" COMPONENT shell)
install(FILES ${PROJECT_SOURCE_DIR}/resources/update.url.example DESTINATION "${package_root}" COMPONENT shell)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo-app/ DESTINATION "${package_root}/app" COMPONENT shell)
if(KELM_PACKAGE_PHP_DIR)
  if(NOT EXISTS "${KELM_PACKAGE_PHP_DIR}/php.exe")
    message(FATAL_ERROR "KELM_PACKAGE_PHP_DIR has no php.exe: ${KELM_PACKAGE_PHP_DIR}")
  endif()
  install(DIRECTORY "${KELM_PACKAGE_PHP_DIR}/" DESTINATION "${package_root}/php" COMPONENT shell)
endif()

if(KELM_PACKAGE_WEBVIEW2_LOADER)
  get_filename_component(loader_name "${KELM_PACKAGE_WEBVIEW2_LOADER}" NAME)
  if(NOT EXISTS "${KELM_PACKAGE_WEBVIEW2_LOADER}" OR NOT loader_name STREQUAL "WebView2Loader.dll")
    message(FATAL_ERROR "KELM_PACKAGE_WEBVIEW2_LOADER is no WebView2Loader.dll: ${KELM_PACKAGE_WEBVIEW2_LOADER}")
  endif()
  install(FILES "${KELM_PACKAGE_WEBVIEW2_LOADER}" DESTINATION "${package_root}" COMPONENT shell)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME TivaraKelm)
set(CPACK_PACKAGE_VENDOR Halvenor)
set(CPACK_PACKAGE_VERSION ${KELM_VERSION})
set(CPACK_PACKAGE_FILE_NAME "TivaraKelm-${KELM_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Signed programs are stripped when linked; stripping them again would break their signatures.
if(KELM_CODESIGN_PFX)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_COMPONENTS_ALL shell)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
