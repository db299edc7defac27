# The editor's style highlights in the window application: a 10,000-word document, every
# highlight on, a pause in typing to the visible marks applied, through WebKitWebDriver under Xvfb.
find_package(CURL REQUIRED)
velmora_bench(ui_highlights SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_highlights.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/webdriver.cpp
  DEPS velmora_bench_support CURL::libcurl nlohmann_json::nlohmann_json)
target_include_directories(bench_ui_highlights PRIVATE ${PROJECT_SOURCE_DIR}/tests/e2e)
target_compile_definitions(bench_ui_highlights PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>")
add_dependencies(bench_ui_highlights velmora)
