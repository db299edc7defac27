# The document save road over the project: write_document_cmd's latency beside the floor of a
# bare durable replace of the same bytes, and reading a document.
velmora_bench(commands_write SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_write.cpp
  DEPS velmora_bench_corpus velmora::velmora_command_api velmora::velmora_project_manager)
