# The search panel in the window application: a keystroke to its results painted, on the
# generated project, driven through WebKitWebDriver under Xvfb like the end-to-end tests.
find_package(CURL REQUIRED)
velmora_bench(ui_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_search.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/webdriver.cpp
  DEPS velmora_bench_corpus CURL::libcurl nlohmann_json::nlohmann_json)
target_include_directories(bench_ui_search PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
target_compile_definitions(bench_ui_search PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>")
add_dependencies(bench_ui_search velmora)
