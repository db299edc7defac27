# The interface in the real application under Xvfb, driven through WebKitWebDriver with the
# end-to-end tests' client: opening the generated project to an editable binder, a long document
# to its text, and a keystroke to its paint with and without a save in flight.
find_package(CURL REQUIRED)
velmora_bench(interface_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/interface_open.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/webdriver.cpp
  DEPS velmora_bench_corpus velmora_bench_support velmora::velmora_project_manager CURL::libcurl
  nlohmann_json::nlohmann_json)
target_include_directories(bench_interface_open PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
add_dependencies(bench_interface_open velmora)
