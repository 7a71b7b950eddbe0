# Authenticode signing of the Windows programs. With KELM_CODESIGN_PFX (a PKCS#12 file) the build
# signs TivaraKelm.exe and uninstall.exe as soon as they are linked, so that every copy made from
# them (the ZIP, the setup, the executable that tools/release.py hashes and the update serves) is
# the signed one; the setup signs itself the same way. The password is read from the environment
# variable KELM_CODESIGN_PASSWORD when the build signs: it never enters the cache or a log.
set(KELM_CODESIGN_PFX "" CACHE FILEPATH "PKCS#12 file to sign the Windows programs with; empty: unsigned")
set(KELM_CODESIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures; empty: none")

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(KELM_CODESIGN_PFX)
  if(NOT EXISTS "${KELM_CODESIGN_PFX}")
    message(FATAL_ERROR "KELM_CODESIGN_PFX names no file: ${KELM_CODESIGN_PFX}")
  endif()
  find_program(KELM_OSSLSIGNCODE osslsigncode REQUIRED)
endif()

# kelm_codesign(<target>...): each program stripped when linked (a signature covers the bytes, so
# nothing may strip it afterwards) and signed right after. Nothing without KELM_CODESIGN_PFX.
function(kelm_codesign)
  if(NOT KELM_CODESIGN_PFX)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -s)
    set(command ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/codesign.py)
    if(KELM_CODESIGN_TIMESTAMP_URL)
      list(APPEND command --timestamp ${KELM_CODESIGN_TIMESTAMP_URL})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD VERBATIM
                       COMMAND ${command} ${KELM_OSSLSIGNCODE} ${KELM_CODESIGN_PFX} $<TARGET_FILE:${target}>)
  endforeach()
endfunction()
