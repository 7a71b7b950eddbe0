# kelm_embed(<target> <function> <file>): compiles the file's bytes into <target>, readable through
# `std::string_view kelm::embedded::<function>()`. The bytes are followed by one NUL that the view
# does not count, so data() can go to C functions that want a terminated string.
function(kelm_embed target function file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded/${function}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DFUNCTION=${function}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
