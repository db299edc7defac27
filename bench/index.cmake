# Index: a full rebuild of a generated 2,000-document project and full-text queries over it.
# The corpus generator is a library of its own: other benchmarks reuse the same project, and the
# timing and set-up helpers they share (bench_support).
if(TARGET velmora::velmora_project_manager)
  add_library(velmora_bench_corpus STATIC ${CMAKE_CURRENT_LIST_DIR}/corpus/generate_project.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bench_support.cpp)
  target_include_directories(velmora_bench_corpus PUBLIC ${CMAKE_CURRENT_LIST_DIR}/corpus
    ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(velmora_bench_corpus PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(velmora_bench_corpus PUBLIC velmora::velmora_project_model
    velmora::velmora_document_io velmora::velmora_util_io fmt::fmt)
  velmora_bench(index_rebuild SOURCES ${CMAKE_CURRENT_LIST_DIR}/index_rebuild.cpp
    DEPS velmora_bench_corpus velmora::velmora_project_manager)
endif()
