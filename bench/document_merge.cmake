# The three-way line merge of a long document, the text of a save that met a change on disk.
velmora_bench(document_merge SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_merge.cpp
  DEPS velmora_bench_support velmora::velmora_document_merge)
