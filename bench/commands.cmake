# The document save road over the generated project: write_document_cmd's latency beside the
# floor of a bare atomic write of the same bytes, and reading a document. Deferred to the end of
# the folder: the corpus library is defined by a fragment that sorts after this one.
function(velmora_add_commands_bench)
  if(TARGET velmora::velmora_command_api AND TARGET velmora_bench_corpus)
    velmora_bench(commands_write SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_write.cpp
      DEPS velmora_bench_corpus velmora::velmora_command_api velmora::velmora_project_manager)
  endif()
endfunction()
cmake_language(DEFER CALL velmora_add_commands_bench)
