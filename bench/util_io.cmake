# util-io: content_hash in memory; a small program hashing a file (velmora-hash-file) timed as a
# whole process beside b3sum on the same cached file; write_atomic beside the bare system calls
# of a durable replace.
velmora_bench(util_io_hash SOURCES ${CMAKE_CURRENT_LIST_DIR}/util_io_hash.cpp
  DEPS velmora::velmora_util_io benchmark::benchmark)
add_executable(velmora-hash-file ${CMAKE_CURRENT_LIST_DIR}/hash_file.cpp)
target_compile_options(velmora-hash-file PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(velmora-hash-file PRIVATE velmora::velmora_util_io)
velmora_bench(compare_hash SOURCES ${CMAKE_CURRENT_LIST_DIR}/compare_hash.cpp DEPS velmora_bench_support)
target_compile_definitions(bench_compare_hash PRIVATE VELMORA_HASH_FILE_PATH="$<TARGET_FILE:velmora-hash-file>")
add_dependencies(bench_compare_hash velmora-hash-file)
velmora_bench(util_io_atomic_write SOURCES ${CMAKE_CURRENT_LIST_DIR}/util_io_atomic_write.cpp
  DEPS velmora_bench_support)
