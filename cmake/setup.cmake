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

# The Windows Installer package of the same folder (cmake --build --preset windows --target msi):
# package/TivaraKelm-<version>.msi, made with wixl (installer/kelm.wxs, cmake/make_msi.py) and, with
# KELM_CODESIGN_PFX, signed.
add_custom_target(msi
  COMMAND ${CMAKE_COMMAND} -DSETUP_FORMAT=msi -P ${CMAKE_BINARY_DIR}/make_setup.cmake
  COMMENT "Making TivaraKelm-${KELM_VERSION}.msi"
  USES_TERMINAL VERBATIM)
add_dependencies(msi TivaraKelm uninstall)
