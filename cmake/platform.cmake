# Platform code is chosen by file: a folder's *.cpp are common, except those ending in _win.cpp or
# _posix.cpp, which belong to one target only; the subfolders win/ and posix/ likewise.
if(WIN32)
  set(KELM_PLATFORM win)
  set(KELM_OTHER_PLATFORM posix)
else()
  set(KELM_PLATFORM posix)
  set(KELM_OTHER_PLATFORM win)
endif()

# kelm_sources(<out-var> <folder>...): the sources of the folders that belong to this target.
function(kelm_sources out)
  set(found "")
  foreach(dir IN LISTS ARGN)
    file(GLOB common CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(FILTER common EXCLUDE REGEX "_${KELM_OTHER_PLATFORM}\\.cpp$")
    file(GLOB own CONFIGURE_DEPENDS "${dir}/${KELM_PLATFORM}/*.cpp")
    list(APPEND found ${common} ${own})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kelm_program(<target> <main source> <library>): a program of its main source and its library; on
# Windows a GUI program with the library's resources (<library>_resources). Both builds name their
# programs with the Windows file names, so rules about the own executable behave the same on both.
function(kelm_program target main library)
  add_executable(${target} ${main})
  target_link_libraries(${target} PRIVATE ${library} kelm_warnings)
  set_target_properties(${target} PROPERTIES SUFFIX ".exe")
  if(WIN32)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    target_link_libraries(${target} PRIVATE ${library}_resources)
  endif()
endfunction()

if(WIN32)
  # Unicode Win32 and no min/max macros; Windows 10 is the oldest system we run on.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
endif()

# kelm_library(<name> FOLDERS <folder>... [WIN_FOLDERS <folder>...] [POSIX_FOLDERS <folder>...]
#              [EXCLUDE <regex>] [DEPS <target>...]): a static library of the folders' sources for this
# target (an interface library while a layer has no sources yet). WIN_FOLDERS and POSIX_FOLDERS
# are whole folders of one target only, for platform parts named after what they wrap.
function(kelm_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "FOLDERS;WIN_FOLDERS;POSIX_FOLDERS;DEPS" ${ARGN})
  string(TOUPPER ${KELM_PLATFORM} platform)
  kelm_sources(sources ${ARG_FOLDERS} ${ARG_${platform}_FOLDERS})
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE kelm_warnings)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
