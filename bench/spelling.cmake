# Spelling (check_text and suggest with Debian's English dictionary, the bound on a pathological
# word) and the language packs built from Debian's data (thesaurus lookup, lemmatize_batch, the
# install of the English thesaurus from a local file, the loaded lemmatiser's memory).
pkg_check_modules(BENCH_HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
velmora_bench(spelling SOURCES ${CMAKE_CURRENT_LIST_DIR}/spelling_check.cpp
  DEPS velmora_bench_support velmora::velmora_command_api PkgConfig::BENCH_HUNSPELL)
velmora_bench(language_packs SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_packs.cpp
  DEPS velmora_bench_support velmora::velmora_command_api)
target_compile_definitions(bench_language_packs PRIVATE VELMORA_PACK_BUILDER="$<TARGET_FILE:velmora-pack-builder>")
add_dependencies(bench_language_packs velmora-pack-builder)
