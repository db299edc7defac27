# End-to-end tests: the real `velmora` under Xvfb, driven through WebKitWebDriver, inside a
# session bus of its own (single instance goes through it). Label `e2e`. A suite's fixture drives
# the page through driving.cpp; its screenshots go to e2e-artefacts/.
find_package(CURL REQUIRED)
add_executable(e2e_tests e2e/e2e_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
# The download tests' loopback server stands in for the release server.
target_include_directories(e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/packages/language-pack/tests)
target_compile_definitions(e2e_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_tests velmora)
add_test(NAME e2e COMMAND dbus-run-session -- $<TARGET_FILE:e2e_tests>)
set_tests_properties(e2e PROPERTIES LABELS "e2e" TIMEOUT 240)

add_executable(e2e_writer_tests e2e/writer_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_writer_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_writer_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_writer_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_writer_tests velmora)
add_test(NAME e2e_writer COMMAND dbus-run-session -- $<TARGET_FILE:e2e_writer_tests>)
set_tests_properties(e2e_writer PROPERTIES LABELS "e2e" TIMEOUT 180)

add_executable(e2e_project_tools_tests e2e/project_tools_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_project_tools_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_project_tools_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_project_tools_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_project_tools_tests velmora)
add_test(NAME e2e_project_tools COMMAND dbus-run-session -- $<TARGET_FILE:e2e_project_tools_tests>)
set_tests_properties(e2e_project_tools PROPERTIES LABELS "e2e" TIMEOUT 180)

# The interface's own logic under Vitest (node_modules installed by the interface build). Label `ui`.
add_test(NAME ui_vitest COMMAND ${NPM_EXECUTABLE} run --silent test WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui)
set_tests_properties(ui_vitest PROPERTIES LABELS "ui" TIMEOUT 120)

add_executable(e2e_grammar_tests e2e/grammar_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_grammar_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_grammar_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_grammar_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  STAND_IN_JAR="${CMAKE_BINARY_DIR}/packages/languagetool/stand-in/languagetool-server.jar"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_grammar_tests velmora languagetool_stand_in)
add_test(NAME e2e_grammar COMMAND dbus-run-session -- $<TARGET_FILE:e2e_grammar_tests>)
set_tests_properties(e2e_grammar PROPERTIES LABELS "e2e" TIMEOUT 180)
add_executable(e2e_spelling_tests e2e/spelling_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_spelling_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_spelling_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_spelling_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_spelling_tests velmora)
add_test(NAME e2e_spelling COMMAND dbus-run-session -- $<TARGET_FILE:e2e_spelling_tests>)
set_tests_properties(e2e_spelling PROPERTIES LABELS "e2e" TIMEOUT 180)
# Snapshots, backups and project archives through the interface.
add_executable(e2e_safety_net_tests e2e/safety_net_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_safety_net_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_safety_net_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_safety_net_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_safety_net_tests velmora)
add_test(NAME e2e_safety_net COMMAND dbus-run-session -- $<TARGET_FILE:e2e_safety_net_tests>)
set_tests_properties(e2e_safety_net PROPERTIES LABELS "e2e" TIMEOUT 180)
# Import manuscript… through the interface.
add_executable(e2e_import_tests e2e/import_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_import_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_import_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_import_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>" VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_import_tests velmora)
add_test(NAME e2e_import COMMAND dbus-run-session -- $<TARGET_FILE:e2e_import_tests>)
set_tests_properties(e2e_import PROPERTIES LABELS "e2e" TIMEOUT 180)
# The language packs and the thesaurus panel, with a pack built from Debian's WordNet.
add_executable(e2e_language_tools_tests e2e/language_tools_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_language_tools_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_language_tools_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_language_tools_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  PACK_BUILDER="$<TARGET_FILE:velmora-pack-builder>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_language_tools_tests velmora velmora-pack-builder)
add_test(NAME e2e_language_tools COMMAND dbus-run-session -- $<TARGET_FILE:e2e_language_tools_tests>)
set_tests_properties(e2e_language_tools PROPERTIES LABELS "e2e" TIMEOUT 180)
# Popup windows and the menu bar, driven partly through X11.
find_package(X11 REQUIRED)
add_executable(e2e_windows_tests e2e/windows_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_windows_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_windows_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main X11::X11)
target_compile_definitions(e2e_windows_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_windows_tests velmora)
add_test(NAME e2e_windows COMMAND dbus-run-session -- $<TARGET_FILE:e2e_windows_tests>)
set_tests_properties(e2e_windows PROPERTIES LABELS "e2e" TIMEOUT 180)
# The interface's chrome: the top bar, the settings place, the word target's progress, replace.
add_executable(e2e_chrome_tests e2e/chrome_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_chrome_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_chrome_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_chrome_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_chrome_tests velmora)
add_test(NAME e2e_chrome COMMAND dbus-run-session -- $<TARGET_FILE:e2e_chrome_tests>)
set_tests_properties(e2e_chrome PROPERTIES LABELS "e2e" TIMEOUT 180)
# Import document… into the story bible through the interface.
add_executable(e2e_bible_import_tests e2e/bible_import_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_bible_import_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_bible_import_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_bible_import_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>" VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_bible_import_tests velmora)
add_test(NAME e2e_bible_import COMMAND dbus-run-session -- $<TARGET_FILE:e2e_bible_import_tests>)
set_tests_properties(e2e_bible_import PROPERTIES LABELS "e2e" TIMEOUT 180)
# The Tools menu's style highlights in the editor.
add_executable(e2e_highlights_tests e2e/highlights_test.cpp e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_highlights_tests PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_highlights_tests PRIVATE CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(e2e_highlights_tests PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>"
  VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")
add_dependencies(e2e_highlights_tests velmora)
add_test(NAME e2e_highlights COMMAND dbus-run-session -- $<TARGET_FILE:e2e_highlights_tests>)
set_tests_properties(e2e_highlights PROPERTIES LABELS "e2e" TIMEOUT 180)
