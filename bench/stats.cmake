# Statistics and the search command over the generated million-word project: the whole
# manuscript counted as the statistics dialog counts it, and searches through the full command
# path (quoting, filters, snippets).
if(TARGET velmora_bench_corpus AND TARGET velmora::velmora_command_api)
  velmora_bench(stats_project SOURCES ${CMAKE_CURRENT_LIST_DIR}/stats_project.cpp
    DEPS velmora_bench_corpus velmora::velmora_command_api)
  velmora_bench(stats_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/stats_search.cpp
    DEPS velmora_bench_corpus velmora::velmora_command_api velmora::velmora_project_manager)
endif()
