# The setup program (cmake --build --preset windows --target setup):
# package/TivaraKelm-<version>-setup.exe, a 64-bit NSIS setup of the same install folder as the ZIP
# (installer/setup.nsi). Like the ZIP, it is refused for a launcher without KELM_UPDATE_PUBLIC_KEY
# unless the build allows unsigned updates; with KELM_CODESIGN_PFX it is signed.
find_program(KELM_MAKENSIS makensis)

# The work is done by make_setup.cmake in the build folder, which tests run as well with a folder and
# a file of their own.
configure_file(${PROJECT_SOURCE_DIR}/cmake/make_setup.cmake.in ${CMAKE_BINARY_DIR}/make_setup.cmake @ONLY)
add_custom_target(setup
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/make_setup.cmake
  COMMENT "Making TivaraKelm-${KELM_VERSION}-setup.exe"
  USES_TERMINAL VERBATIM)
add_dependencies(setup TivaraKelm uninstall)
