# End-to-end tests: the real `velmora` under Xvfb, driven through WebKitWebDriver, inside a
# session bus of its own (single instance goes through it). Label `e2e`. A suite's fixture drives
# the page through driving.cpp; its screenshots go to e2e-artefacts/.
find_package(CURL REQUIRED)
find_package(X11 REQUIRED)

# The WebDriver client and the shared fixture, built once for every suite.
add_library(e2e_driving STATIC e2e/webdriver.cpp e2e/driving.cpp)
target_compile_options(e2e_driving PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(e2e_driving PUBLIC CURL::libcurl nlohmann_json::nlohmann_json GTest::gtest)
target_compile_definitions(e2e_driving PRIVATE VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts")

# velmora_e2e_suite(NAME SOURCE [TIMEOUT s] [DEFINES ...] [DEPENDS targets...] [LIBS ...]):
# the executable e2e_<NAME>_tests and the CTest case e2e_<NAME> (or `e2e` for the NAME "main").
function(velmora_e2e_suite name source)
  cmake_parse_arguments(S "" "TIMEOUT" "DEFINES;DEPENDS;LIBS" ${ARGN})
  if(name STREQUAL "main")
    set(target e2e_tests)
    set(test e2e)
  else()
    set(target e2e_${name}_tests)
    set(test e2e_${name})
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 180)
  endif()
  add_executable(${target} e2e/${source})
  target_compile_options(${target} PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(${target} PRIVATE e2e_driving GTest::gtest_main ${S_LIBS})
  target_compile_definitions(${target} PRIVATE VELMORA_PATH="$<TARGET_FILE:velmora>" VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_E2E_ARTEFACTS="${CMAKE_BINARY_DIR}/e2e-artefacts" ${S_DEFINES})
  add_dependencies(${target} velmora ${S_DEPENDS})
  add_test(NAME ${test} COMMAND dbus-run-session -- $<TARGET_FILE:${target}>)
  set_tests_properties(${test} PROPERTIES LABELS "e2e" TIMEOUT ${S_TIMEOUT})
endfunction()

velmora_e2e_suite(main e2e_test.cpp TIMEOUT 240)
# The download tests' loopback server stands in for the release server.
target_include_directories(e2e_tests PRIVATE ${CMAKE_SOURCE_DIR}/packages/language-pack/tests
  ${CMAKE_SOURCE_DIR}/libs/util-io/include)
velmora_e2e_suite(writer writer_test.cpp)
velmora_e2e_suite(project_tools project_tools_test.cpp)
velmora_e2e_suite(comments comments_test.cpp)
velmora_e2e_suite(grammar grammar_test.cpp
  DEFINES STAND_IN_JAR="${CMAKE_BINARY_DIR}/packages/languagetool/stand-in/languagetool-server.jar"
  DEPENDS languagetool_stand_in)
velmora_e2e_suite(spelling spelling_test.cpp)
# Snapshots, backups and project archives through the interface.
velmora_e2e_suite(safety_net safety_net_test.cpp)
# Import manuscript… through the interface.
velmora_e2e_suite(import import_test.cpp)
# The language packs and the thesaurus panel, with a pack built from Debian's WordNet.
velmora_e2e_suite(language_tools language_tools_test.cpp
  DEFINES PACK_BUILDER="$<TARGET_FILE:velmora-pack-builder>" DEPENDS velmora-pack-builder)
# Popup windows and the menu bar, driven partly through X11.
velmora_e2e_suite(windows windows_test.cpp LIBS X11::X11)
# The interface's chrome: the top bar, the settings place, the word target's progress, replace.
velmora_e2e_suite(chrome chrome_test.cpp)
# Import document… into the story bible through the interface.
velmora_e2e_suite(bible_import bible_import_test.cpp)
velmora_e2e_suite(story_bible story_bible_test.cpp)
# The Tools menu's style highlights in the editor.
velmora_e2e_suite(highlights highlights_test.cpp)

# The interface's own logic under Vitest (node_modules installed by the interface build). Label `ui`.
add_test(NAME ui_vitest COMMAND ${NPM_EXECUTABLE} run --silent test WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui)
set_tests_properties(ui_vitest PROPERTIES LABELS "ui" TIMEOUT 120)
# Leaving the application: a relaunch given up, and a page's exit that saves first.
velmora_e2e_suite(quit quit_test.cpp)
# The menu's accelerators behind modal dialogs.
velmora_e2e_suite(menu menu_test.cpp)
# Modal dialogs keep Tab inside, close on Escape and give the focus back.
velmora_e2e_suite(modal_focus modal_focus_test.cpp)
# A popup's document renamed by the main window: the popup's saves follow it.
velmora_e2e_suite(popup_paths popup_paths_test.cpp)
# Malformed calls through the shell's message road.
velmora_e2e_suite(shell_calls shell_calls_test.cpp)
# The writer's road from the home screen and back by keyboard alone.
velmora_e2e_suite(keyboard keyboard_test.cpp)
velmora_e2e_suite(aids_keyboard aids_keyboard_test.cpp DEFINES STAND_IN_JAR="${CMAKE_BINARY_DIR}/packages/languagetool/stand-in/languagetool-server.jar" DEPENDS languagetool_stand_in)
velmora_e2e_suite(settings settings_test.cpp)
velmora_e2e_suite(home_recent home_recent_test.cpp)
velmora_e2e_suite(focus focus_test.cpp)
velmora_e2e_suite(binder binder_test.cpp)
velmora_e2e_suite(snapshots snapshots_test.cpp)
# The open document renamed or moved by another program: the editor and a popup follow the file.
velmora_e2e_suite(outside_rename outside_rename_test.cpp)
