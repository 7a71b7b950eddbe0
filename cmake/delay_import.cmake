# Windows looks for a program's static imports in the program's own folder first, before main can
# narrow the search; only the system's KnownDLLs are exempt. System DLLs outside that list are
# therefore imported with delay: their functions are bound at the first call, which comes after
# main has limited the search to System32 (SetDefaultDllDirectories).
#
# kelm_delay_import(<out-var> <dll>...): for each DLL (winhttp, bcrypt …) a delay-load import
# library made by dlltool from the exports of mingw's import library; <out-var> receives them and
# mingw's delay-load helper, ready to link.
find_program(KELM_DLLTOOL NAMES ${KELM_MINGW_PREFIX}-dlltool dlltool REQUIRED)

function(kelm_delay_import out)
  set(libraries "")
  foreach(dll IN LISTS ARGN)
    find_library(import_${dll} NAMES ${dll} REQUIRED)
    execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_${dll}} OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[0-9a-fA-F]+ T [A-Za-z0-9_]+" entries "${symbols}")
    set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^[0-9a-fA-F]+ T " "" name "${entry}")
      string(APPEND def "  ${name}\n")
    endforeach()
    set(dir ${CMAKE_BINARY_DIR}/delay_import)
    file(CONFIGURE OUTPUT ${dir}/${dll}.def CONTENT "${def}")
    add_custom_command(OUTPUT ${dir}/lib${dll}_delay.a
      COMMAND ${KELM_DLLTOOL} --input-def ${dir}/${dll}.def --dllname ${dll}.dll --output-delaylib ${dir}/lib${dll}_delay.a
      DEPENDS ${dir}/${dll}.def COMMENT "Delay-load import library of ${dll}.dll")
    add_custom_target(kelm_delay_${dll} DEPENDS ${dir}/lib${dll}_delay.a)
    add_library(kelm_delayed_${dll} STATIC IMPORTED GLOBAL)
    set_target_properties(kelm_delayed_${dll} PROPERTIES IMPORTED_LOCATION ${dir}/lib${dll}_delay.a)
    add_dependencies(kelm_delayed_${dll} kelm_delay_${dll})
    list(APPEND libraries kelm_delayed_${dll})
  endforeach()
  set(${out} ${libraries} delayimp PARENT_SCOPE)
endfunction()
