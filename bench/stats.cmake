# Statistics over the whole project, and the search command through the headless host beside
# rg on the same folder.
velmora_bench(stats_project SOURCES ${CMAKE_CURRENT_LIST_DIR}/stats_project.cpp
  DEPS velmora_bench_corpus velmora::velmora_command_api)
velmora_bench(stats_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/stats_search.cpp
  DEPS velmora_bench_corpus velmora::velmora_command_api velmora::velmora_project_manager nlohmann_json::nlohmann_json)
target_compile_definitions(bench_stats_search PRIVATE VELMORA_INVOKE_PATH="$<TARGET_FILE:velmora-invoke>")
add_dependencies(bench_stats_search velmora-invoke)
