/*
 * Runs the spelling commands: checking text, suggesting corrections, keeping the project's own
 * word list, and installing or deleting dictionaries. They share one SpellcheckRecord behind a
 * lock, and checking and suggesting hold that lock only long enough to get a speller handle, so
 * the slow work runs outside it. Handles are opened on first use and cached by language code; a
 * finished install or delete drops the cached one, so the next call opens what is then on disk.
 * Installing only validates and claims the folder before returning, and its download reports
 * through the status sink from a spawned task.
 */
#include "velmora/command-api/spelling_ops.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "velmora/command-api/error_conversions.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/spelling/speller.hpp"
#include "velmora/spelling/word_list.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace sp = spelling;

namespace {

constexpr std::string_view kLogTarget = "spelling";

CommandError to_command_error(const sp::SpellcheckError& error) { return spellcheck_error_to_command_error(error); }

// Drops the loaded handle of `code`; its worker destroys it once no call runs on it.
void evict(SpellcheckRecord& record, const std::string& code) { record.loaded.erase(code); }

// Every language but "en" goes to the Spanish engine, so the caller must rule out others first. A
// missing engine, a failed call and an engine that is not ready all give nullopt, which the caller
// takes as "remove nothing". Otherwise the flags are read by position, one for each entry of
// `words`.
std::optional<std::vector<bool>> known_to_thesaurus(const ThesaurusEngines& thesauri, const std::string& lang,
                                                    const std::vector<std::string>& words) {
  const thesaurus::ThesaurusHandle& engine = lang == "en" ? thesauri.en : thesauri.es;
  if (!engine) return std::nullopt;
  auto known = thesaurus::thesaurus_known_words(*engine, words);
  if (!known || !*known) return std::nullopt;  // failed or not ready: nothing is removed
  return std::move(**known);
}

}  // namespace

// The result points into `record` for the catalog, so use it only while the record is held. A null
// catalog pointer means no catalog path was configured.
sp::DictionaryFolders dictionary_folders(const SpellcheckRecord& record) {
  return {record.builtin_dir, record.installed_dir, record.catalog_path ? &record.catalog : nullptr};
}

// Call with the state lock held, since it reads and fills `record.loaded`. A code whose files are
// not found leaves the cache untouched, so a later call searches again.
std::expected<std::shared_ptr<sp::Speller>, sp::SpellcheckError> ensure_dictionary_loaded(SpellcheckRecord& record,
                                                                                          const std::string& code) {
  if (auto it = record.loaded.find(code); it != record.loaded.end()) {
    // The cast relies on the map holding nothing but sp::Speller handles, which is what the
    // insertion below stores.
    return std::static_pointer_cast<sp::Speller>(it->second);
  }
  auto files = sp::find_dictionary_files(dictionary_folders(record), code);
  if (!files) return std::unexpected(files.error());
  auto dictionary = sp::Speller::open(files->aff, files->dic);
  record.loaded[code] = dictionary;
  return dictionary;
}

std::expected<std::vector<Misspelling>, CommandError> check_text(SpellcheckState& state,
                                                                 const ThesaurusEngines& thesauri,
                                                                 std::string_view text, const std::string& lang,
                                                                 bool thesaurus_crosscheck) {
  // The state is held only to load the dictionary and to copy the word list: the cutting, the
  // look-ups and the Hunspell work run without it (Hunspell on the handle's own worker, one check
  // at a time per language), so suggestions and the other spelling commands go on meanwhile.
  std::shared_ptr<sp::Speller> speller;
  // A copy, so that words added by another command during the check cannot change the set while it
  // is being read.
  std::set<std::string> user_words;
  {
    auto held = lock_state(*state.record);
    if (!held) return std::unexpected(held.error());
    SpellcheckRecord& record = **held;
    auto dictionary = ensure_dictionary_loaded(record, lang);
    if (!dictionary) return std::unexpected(to_command_error(dictionary.error()));
    // Shared ownership keeps the handle alive for this check even if an install or delete evicts
    // it from the cache meanwhile.
    speller = std::move(*dictionary);
    user_words = record.user_words;
  }
  std::vector<Misspelling> words = sp::cut_words(text);
  std::vector<std::size_t> asked;  // indices of the words Hunspell is asked about
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i].text;
    // A stored lower-case word also accepts its capitalised forms: "anwen" in the list lets
    // "Anwen" pass. The reverse does not hold, as a stored "Anwen" does not match "anwen" in the
    // text.
    if (user_words.contains(word) || user_words.contains(sp::unicode_lower(word))) continue;
    asked.push_back(i);
    texts.push_back(word);
  }
  std::vector<Misspelling> reported;
  // The answers line up with `texts`, not with `words`. If word 1 of three is a user word, `asked`
  // is {0, 2} and correct[1] speaks for words[2].
  const std::vector<bool> correct = speller->spell(texts);
  for (std::size_t k = 0; k < asked.size(); ++k) {
    if (!correct[k]) reported.push_back(std::move(words[asked[k]]));
  }
  {
    std::vector<std::string> ahead;
    for (const auto& m : reported) ahead.push_back(m.text);
    // This runs before the thesaurus filter, so the list can include words that are dropped from
    // the report further down.
    speller->suggest_ahead(ahead);
  }
  // The language test is needed because known_to_thesaurus would send any other language to the
  // Spanish engine.
  if (thesaurus_crosscheck && !reported.empty() && (lang == "en" || lang == "es")) {
    std::vector<std::string> texts;
    for (const auto& m : reported) texts.push_back(m.text);
    if (auto known = known_to_thesaurus(thesauri, lang, texts)) {
      // Matching by text rather than by index removes every occurrence of a known word, and
      // erase_if keeps the rest in text order.
      std::set<std::string> known_words;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if ((*known)[i]) known_words.insert(texts[i]);
      }
      std::erase_if(reported, [&](const Misspelling& m) { return known_words.contains(m.text); });
    }
  }
  return reported;
}

// Takes the handle under the lock and asks it after release, as check_text does. A missing
// dictionary is reported before a bad word, because the word is examined only after loading.
std::expected<std::vector<std::string>, CommandError> suggest(SpellcheckState& state, std::string_view word,
                                                              const std::string& lang) {
  std::shared_ptr<sp::Speller> speller;
  {
    auto held = lock_state(*state.record);
    if (!held) return std::unexpected(held.error());
    auto dictionary = ensure_dictionary_loaded(**held, lang);
    if (!dictionary) return std::unexpected(to_command_error(dictionary.error()));
    speller = std::move(*dictionary);
  }
  if (word.find('\0') != std::string_view::npos) {
    return std::unexpected(CommandError::invalid_input("word contains a NUL character"));
  }
  // Suggestions come from a handle of their own: the state is not held while it works, so
  // checks go on meanwhile.
  auto list = speller->suggest(sp::to_nfc(word));
  // A failed lookup is answered with an empty list, so the caller cannot tell it from a word
  // without suggestions.
  if (!list) return std::vector<std::string>{};
  return std::move(*list);
}

// Takes the project lock first and the spelling state second; other code that needs both must keep
// that order or risk a deadlock. The word is validated before the spelling state is locked or
// anything is written.
std::expected<void, CommandError> add_to_dictionary(BinderState& binder, SpellcheckState& state,
                                                    const std::string& word) {
  // The project stays the open one while its words are written (an open swaps both under it).
  auto project = lock_state(binder.project);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!(*project)->has_value()) return std::unexpected(to_command_error(sp::SpellcheckError::io("No project open")));
  if (auto storable = sp::check_word_list_word(word); !storable) return std::unexpected(to_command_error(storable.error()));
  auto held = lock_state(*state.record);
  if (!held) return std::unexpected(held.error());
  SpellcheckRecord& record = **held;
  const fs::path file = project_manager::custom_dictionary_path((**project)->root);
  std::error_code ec;
  // The folder may not exist before the first word is added; an existing one is no error here.
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(to_command_error(sp::SpellcheckError::io(ec.message())));
  record.user_words.insert(word);
  // The whole list is written out each time, not appended to, so adding a word that is already
  // present leaves the same set of words in the file.
  if (auto written = util_io::write_atomic(file, sp::word_list_text(record.user_words)); !written) {
    return std::unexpected(to_command_error(sp::SpellcheckError::io(written.error().message())));
  }
  return {};
}

// The words come back in the set's own order, sorted by bytes, not in the order they were added.
std::expected<std::vector<std::string>, CommandError> list_dictionary(SpellcheckState& state) {
  auto held = lock_state(*state.record);
  if (!held) return std::unexpected(held.error());
  return std::vector<std::string>((*held)->user_words.begin(), (*held)->user_words.end());
}

std::expected<std::vector<sp::LanguageInfo>, CommandError> available_languages(SpellcheckState& state) {
  auto held = lock_state(*state.record);
  if (!held) return std::unexpected(held.error());
  return sp::installed_languages(dictionary_folders(**held));
}

std::expected<std::vector<sp::CatalogRow>, CommandError> spellcheck_catalog(SpellcheckState& state) {
  auto held = lock_state(*state.record);
  if (!held) return std::unexpected(held.error());
  return sp::catalog_rows(dictionary_folders(**held));
}

std::expected<std::optional<sp::DictionaryState>, CommandError> spellcheck_dictionary_status(SpellcheckState& state,
                                                                                            const std::string& code) {
  auto held = lock_state(*state.record);
  if (!held) return std::unexpected(held.error());
  return sp::dictionary_status(dictionary_folders(**held), code);
}

// Success means only that the request was accepted or that an installation is already running.
// Errors found before the task starts are returned; later ones arrive as a status event.
std::expected<void, CommandError> install_dictionary(SpellcheckState& state, const std::string& code,
                                                     const language_pack::StatusSink& sink,
                                                     const sp::DictionarySource& source, const SpawnTask& spawn) {
  sp::CatalogEntry entry;
  fs::path data_dir;
  {
    auto held = lock_state(*state.record);
    if (!held) return std::unexpected(held.error());
    SpellcheckRecord& record = **held;
    const sp::CatalogEntry* found = sp::find_catalog_entry(record.catalog_path ? &record.catalog : nullptr, code);
    // The code becomes a path component below, so it must be a plain code as well as a catalog
    // entry.
    if (found == nullptr || !sp::is_plain_code(code)) {
      return std::unexpected(CommandError::invalid_input("unknown dictionary code: " + code));
    }
    if (!record.installed_dir) {
      return std::unexpected(CommandError::internal("spellcheck data directory not configured"));
    }
    // The entry is copied because `found` points into the record, which is unlocked before the
    // download starts.
    entry = *found;
    data_dir = *record.installed_dir;
  }
  // The claim is keyed by the target folder, so two requests for one code do not download into it
  // together, while different codes can proceed side by side.
  auto claim = sp::InstallClaim::take(data_dir / code);
  if (!claim) {
    util_io::log_info(kLogTarget, "[spellcheck] installation of {} already running", code);
    return {};
  }
  // The closure owns all it needs, including the shared state record, because it can outlive this
  // call. The shared pointer lets the closure be copied and holds the claim until its last copy is
  // gone.
  spawn([record = state.record, entry = std::move(entry), data_dir, sink, source,
         claim = std::make_shared<sp::InstallClaim>(std::move(*claim))] {
    const std::string event = sp::dictionary_event_name(entry.code);
    auto done = sp::download_dictionary(sink, data_dir, entry, source);
    if (!done) {
      sp::write_dictionary_status(sink, event, {sp::DictionaryStatus::Kind::error, 0, std::nullopt, done.error().message()});
      return;
    }
    // Evict before announcing: a check started in response to the event must open the new files,
    // not find the old handle in the cache.
    evict(*record->lock_ignoring_poison(), entry.code);
    sp::write_dictionary_status(sink, event, {sp::DictionaryStatus::Kind::installed, 0, std::nullopt, {}});
  });
  return {};
}

// Deletes only from the installed folder. The state stays locked throughout, so no other command
// can load the dictionary while its files are being removed.
std::expected<void, CommandError> delete_dictionary(SpellcheckState& state, const std::string& code) {
  auto held = lock_state(*state.record);
  if (!held) return std::unexpected(held.error());
  SpellcheckRecord& record = **held;
  const auto not_found = [&] { return std::unexpected(to_command_error(sp::SpellcheckError::dictionary_not_found(code))); };
  if (!record.installed_dir) return not_found();
  std::error_code ec;
  const fs::path joined = *record.installed_dir / code;
  const auto folder = sp::installed_folder(*record.installed_dir, code);
  // symlink_status does not follow links, so a dangling link still counts as present and leads to
  // the not-found error rather than to silent success.
  if (!folder) {
    // A plain code with nothing downloaded changes nothing; anything else names no dictionary.
    if (sp::is_plain_code(code) && !fs::exists(fs::symlink_status(joined, ec))) return {};
    return not_found();
  }
  fs::remove_all(*folder, ec);
  if (ec) return std::unexpected(to_command_error(sp::SpellcheckError::io(ec.message())));
  // Reached only once the files are gone; after a failed removal the cached handle stays usable. A
  // check already running keeps its own reference.
  evict(record, code);
  return {};
}

}  // namespace velmora::command_api
