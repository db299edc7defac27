// velmora-pack-builder: writes the thesaurus and lemmatiser packs from Debian's open data.
//   velmora-pack-builder thesaurus-wordnet <wordnet dir> <out en_dict.jsonl.gz>
//   velmora-pack-builder thesaurus-mythes <th_xx_v2.dat> <out xx_dict.jsonl.gz>
//   velmora-pack-builder lemmas <lang> <aff> <dic> <unmunched forms> [<wordnet dir>] <out xx.lemma.tar.gz>
//   velmora-pack-builder rhymes <festival cmudict .out> <out en.rhyme.tar.gz>
//   velmora-pack-builder pos-lexicon <natural's lexicon_from_posjs.json> <out en.pos.tar.gz>
//   velmora-pack-builder pos-hunspell-es <es_ES.aff> <es_ES.dic> <closed-class list> <out es.pos.tar.gz>
// Prints the output's SHA-256 and size.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velmora/language-pack/download.hpp"
#include "velmora/pack-builder/builders.hpp"

namespace pb = velmora::pack_builder;

namespace {

// Returns the exit code as well as printing, so callers can end with "return fail(…)".
int fail(const std::string& message) {
  std::fprintf(stderr, "velmora-pack-builder: %s\n", message.c_str());
  return 1;
}

// Takes the builder's result unopened, so a failed gzip or tar step is reported here. That check
// comes before the file is opened, so an earlier output is not truncated by a failed build.
int write_out(const std::string& path, const std::expected<std::string, std::string>& bytes) {
  if (!bytes) return fail(bytes.error());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  // Flushing brings out write errors still hidden by buffering, before the hash line is printed. A
  // failed open is caught here too, as the stream stays in its failed state.
  if (!out.flush()) return fail("cannot write " + path);
  std::printf("%s %s %zu\n", velmora::language_pack::sha256_hex(*bytes).c_str(), path.c_str(), bytes->size());
  return 0;
}

}  // namespace

// The counts below include the command name but not the program name. A known command with the
// wrong number of arguments falls through to the usage message and exit code 1.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && (args[0] == "thesaurus-wordnet" || args[0] == "thesaurus-mythes")) {
    auto thesaurus = args[0] == "thesaurus-wordnet" ? pb::read_wordnet(args[1]) : pb::read_mythes(args[1]);
    if (!thesaurus) return fail(thesaurus.error());
    return write_out(args[2], pb::gzip_bytes(pb::thesaurus_jsonl(*thesaurus)));
  }
  if ((args.size() == 6 || args.size() == 7) && args[0] == "lemmas") {
    const std::string& lang = args[1];
    pb::LemmaPairs pairs;
    // With seven arguments the WordNet directory is args[5] and the output moves to args[6], hence
    // args.back() below.
    if (args.size() == 7) {
      auto exceptions = pb::read_wordnet_exceptions(args[5]);
      if (!exceptions) return fail(exceptions.error());
      pairs = std::move(*exceptions);
    }
    auto stems = pb::hunspell_lemmas(args[2], args[3], args[4]);
    if (!stems) return fail(stems.error());
    // Stems go after the exceptions. lemma_pack keeps this order, so a form found in both lists
    // reaches the key map with its exception first.
    pairs.insert(pairs.end(), stems->begin(), stems->end());
    const pb::LemmaPack pack = pb::lemma_pack(pairs);
    return write_out(args.back(), pb::tar_gz({{lang + ".lemma.fst", pack.fst}, {lang + ".lemmas.json", pack.lemmas_json}}));
  }
  if (args.size() == 3 && args[0] == "rhymes") {
    auto pairs = pb::read_festival_cmu(args[1]);
    if (!pairs) return fail(pairs.error());
    const pb::RhymePack pack = pb::rhyme_pack(*pairs);
    return write_out(args[2], pb::tar_gz({{"en.rhyme.fst", pack.fst}, {"en.rhyme.json", pack.tails_json}}));
  }
  if (args.size() == 3 && args[0] == "pos-lexicon") {
    std::ifstream in(args[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Tested after the copy, this still catches a file that did not open. An empty file sets the
    // failure on text instead, so it goes on to the parser as an empty string.
    if (!in) return fail("cannot read " + args[1]);
    auto model = pb::pos_model_from_lexicon(text.str());
    if (!model) return fail(model.error());
    return write_out(args[2], pb::tar_gz({{"en.pos.json", *model}}));
  }
  if (args.size() == 5 && args[0] == "pos-hunspell-es") {
    // Only the closed-class list is read here; the affix and dictionary files are passed on as
    // paths.
    std::ifstream in(args[3], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return fail("cannot read " + args[3]);
    auto model = pb::spanish_pos_model(args[1], args[2], text.str());
    if (!model) return fail(model.error());
    return write_out(args[4], pb::tar_gz({{"es.pos.json", *model}}));
  }
  return fail(
      "usage: thesaurus-wordnet DIR OUT | thesaurus-mythes DAT OUT | lemmas LANG AFF DIC FORMS [WORDNET] OUT | "
      "rhymes CMUDICT OUT | pos-lexicon LEXICON OUT | pos-hunspell-es AFF DIC CLOSED OUT");
}
