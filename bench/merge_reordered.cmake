# The three-way line merge of a long document whose text one side moved around.
velmora_bench(merge_reordered SOURCES ${CMAKE_CURRENT_LIST_DIR}/merge_reordered.cpp
  DEPS velmora_bench_support velmora::velmora_document_merge)
