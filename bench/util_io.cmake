# util-io: content-hash throughput and the cost of an atomic write against a bare one.
velmora_bench(util_io_hash SOURCES ${CMAKE_CURRENT_LIST_DIR}/util_io_hash.cpp
  DEPS velmora::velmora_util_io)
velmora_bench(util_io_atomic_write SOURCES ${CMAKE_CURRENT_LIST_DIR}/util_io_atomic_write.cpp
  DEPS velmora::velmora_util_io)
