# The editor highlights' native work: pos_tag_batch of a scene with a model of a trained tagger's
# shape, rhyme_keys_batch with the English pack built from Debian's festlex-cmu.
velmora_bench(writing_aids SOURCES ${CMAKE_CURRENT_LIST_DIR}/writing_aids.cpp
  DEPS velmora_bench_support velmora::velmora_command_api)
target_compile_definitions(bench_writing_aids PRIVATE VELMORA_PACK_BUILDER="$<TARGET_FILE:velmora-pack-builder>")
add_dependencies(bench_writing_aids velmora-pack-builder)
