/*
 * Gathers pairs of word form and lemma from WordNet's exception lists and from Hunspell's stemmer,
 * then encodes them as a lemma pack. Both readers lower-case the form but keep the lemma's own
 * spelling. In the pack, forms point by number into one shared list of lemmas.
 */
#include <hunspell/hunspell.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "velmora/language-pack/key_map.hpp"
#include "velmora/lemmatization/lemmatizer.hpp"
#include "velmora/pack-builder/builders.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::pack_builder {

namespace fs = std::filesystem;

std::expected<LemmaPairs, std::string> read_wordnet_exceptions(const fs::path& dir) {
  LemmaPairs out;
  for (const char* part : {"verb", "noun", "adj", "adv"}) {
    std::ifstream in(dir / (std::string(part) + ".exc"));
    if (!in) return std::unexpected("cannot read " + (dir / (std::string(part) + ".exc")).string());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string form, base;
      // Lines with fewer than two fields are skipped, and any further base forms after the first
      // are ignored.
      if (!(fields >> form >> base)) continue;
      for (std::string* s : {&form, &base}) {
        for (char& c : *s) {
          if (c == '_') c = ' ';
        }
      }
      if (form != base) out.emplace_back(lemmatization::lower(form), base);
    }
  }
  return out;
}

std::expected<LemmaPairs, std::string> hunspell_lemmas(const fs::path& aff, const fs::path& dic, const fs::path& forms) {
  std::ifstream in(forms);
  if (!in) return std::unexpected("cannot read " + forms.string());
  Hunhandle* handle = Hunspell_create(aff.c_str(), dic.c_str());
  LemmaPairs out;
  std::set<std::string> seen;
  std::string form;
  while (std::getline(in, form)) {
    if (!form.empty() && form.back() == '\r') form.pop_back();
    if (form.empty() || form.find('/') != std::string::npos) continue;
    std::string key = lemmatization::lower(form);
    // The first spelling of a form decides: after "Casa", a later "casa" is skipped, even if the
    // first gave no stem.
    if (!seen.insert(key).second) continue;
    char** stems = nullptr;
    // Hunspell gets the form as written, not the lower-cased key, since its dictionaries
    // distinguish capitals.
    const int n = Hunspell_stem(handle, &stems, form.c_str());
    if (n > 0 && stems != nullptr && stems[0] != nullptr) {
      std::string lemma = stems[0];
      // Only the first stem is used, and a form that differs from it just in case gets no pair.
      if (lemmatization::lower(lemma) != key) out.emplace_back(std::move(key), std::move(lemma));
    }
    if (stems != nullptr) Hunspell_free_list(handle, &stems, n);
  }
  Hunspell_destroy(handle);
  return out;
}

LemmaPack lemma_pack(const LemmaPairs& pairs) {
  std::map<std::string, std::uint64_t> index;
  std::vector<std::string> lemmas;
  std::vector<std::pair<std::string, std::uint64_t>> keys;
  for (const auto& [form, lemma] : pairs) {
    // A lemma's number is its position at first sight: the pairs was→be, ran→run, is→be give the
    // lemmas be, run and the numbers 0, 1, 0. The JSON array must keep this order.
    auto [it, added] = index.emplace(lemma, lemmas.size());
    if (added) lemmas.push_back(lemma);
    keys.emplace_back(form, it->second);
  }
  LemmaPack pack;
  pack.fst = language_pack::encode_key_map(std::move(keys));
  pack.lemmas_json = "[";
  for (std::size_t i = 0; i < lemmas.size(); ++i) {
    if (i) pack.lemmas_json += ',';
    util_io::json::append_string(pack.lemmas_json, lemmas[i]);
  }
  pack.lemmas_json += "]";
  return pack;
}

}  // namespace velmora::pack_builder
