# Index: a full rebuild of the project's index.
velmora_bench(index_rebuild SOURCES ${CMAKE_CURRENT_LIST_DIR}/index_rebuild.cpp
  DEPS velmora_bench_corpus velmora::velmora_project_manager)
