# Unicode tables of kelm_base (White_Space, simple lower-case mapping, simple case folding),
# generated from the Unicode Character Database of Debian's unicode-data package.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KELM_UCD_DIR /usr/share/unicode CACHE PATH "folder of the Unicode Character Database files")

set(unicode_generator ${PROJECT_SOURCE_DIR}/cmake/gen_unicode_tables.py)
set(unicode_tables ${CMAKE_CURRENT_BINARY_DIR}/generated/base/unicode_tables.cpp)
add_custom_command(
  OUTPUT ${unicode_tables}
  COMMAND Python3::Interpreter ${unicode_generator} ${KELM_UCD_DIR} ${unicode_tables}
  DEPENDS ${unicode_generator} ${KELM_UCD_DIR}/PropList.txt ${KELM_UCD_DIR}/UnicodeData.txt
          ${KELM_UCD_DIR}/CaseFolding.txt
  COMMENT "Generating the Unicode tables"
  VERBATIM)
target_sources(kelm_base PRIVATE ${unicode_tables})
