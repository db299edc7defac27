# Import: a generated 150,000-word manuscript as DOCX and as a 60-chapter EPUB, imported and
# opened, beside `pandoc -t markdown` of the same file when pandoc is installed.
pkg_check_modules(BENCH_LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
velmora_bench(import_project SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_project.cpp
  DEPS velmora_bench_support velmora::velmora_import_service velmora::velmora_project_manager
  PkgConfig::BENCH_LIBARCHIVE)
