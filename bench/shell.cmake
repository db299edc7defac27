# The window application's start-up: first paint, first answered command, idle memory beside a
# bare webview (app/velmora-webview-floor).
velmora_bench(shell_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_startup.cpp DEPS velmora_bench_support)
