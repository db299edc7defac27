# Project lifecycle: open_project_cmd through the dispatcher, first open and reopen, cold.
velmora_bench(lifecycle_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/lifecycle_open.cpp
  DEPS velmora_bench_corpus velmora::velmora_app_commands velmora::velmora_app_core velmora::velmora_project_manager)
