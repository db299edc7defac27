# Project lifecycle: opening the generated 2,000-document project, first without an index
# (full rebuild) and then with its index current.
if(TARGET velmora_bench_corpus)
  velmora_bench(lifecycle_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/lifecycle_open.cpp
    DEPS velmora_bench_corpus velmora::velmora_project_manager)
endif()
