// The spelling commands over SpellcheckState: the check and the suggestions (the dictionary of
// a code loaded on first use), the project word list, the catalogue listings, and the
// installation, update and removal of downloaded dictionaries. The state's lock is held for
// each operation's own steps; a download runs in a background task without it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/pack_ops.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/command-api/thesaurus_ops.hpp"
#include "velmora/spelling/catalogue.hpp"
#include "velmora/spelling/speller.hpp"
#include "velmora/spelling/dictionary_download.hpp"
#include "velmora/spelling/words.hpp"

namespace velmora::command_api {

using Misspelling = spelling::Word;

// The folders and catalogue of the record, as the spelling library reads them.
spelling::DictionaryFolders dictionary_folders(const SpellcheckRecord& record);

// With the record's lock held: the loaded dictionary of `code`, loading it on first use.
std::expected<std::shared_ptr<spelling::Speller>, spelling::SpellcheckError> ensure_dictionary_loaded(
    SpellcheckRecord& record, const std::string& code);

// The lock is held to load the dictionary and copy the word list, not through the check itself:
// a suggestion asked meanwhile does not wait for a long check.
std::expected<std::vector<Misspelling>, CommandError> check_text(SpellcheckState& state,
                                                                 const ThesaurusEngines& thesauri,
                                                                 std::string_view text, const std::string& lang,
                                                                 bool thesaurus_crosscheck);
// invalid_input "word contains a NUL character" for a word Hunspell cannot be handed.
std::expected<std::vector<std::string>, CommandError> suggest(SpellcheckState& state, std::string_view word,
                                                              const std::string& lang);

// The word as given; the file rewritten whole in byte order.
// Into the open project's user dictionary (custom_dictionary_path).
std::expected<void, CommandError> add_to_dictionary(BinderState& binder, SpellcheckState& state,
                                                    const std::string& word);
std::expected<std::vector<std::string>, CommandError> list_dictionary(SpellcheckState& state);

std::expected<std::vector<spelling::LanguageInfo>, CommandError> available_languages(SpellcheckState& state);
std::expected<std::vector<spelling::CatalogRow>, CommandError> spellcheck_catalog(SpellcheckState& state);
std::expected<std::optional<spelling::DictionaryState>, CommandError> spellcheck_dictionary_status(
    SpellcheckState& state, const std::string& code);

// Validates and starts the download task (not awaited); also the update. A second request for a
// code whose installation still runs starts nothing.
std::expected<void, CommandError> install_dictionary(SpellcheckState& state, const std::string& code,
                                                     const language_pack::StatusSink& sink,
                                                     const spelling::DictionarySource& source, const SpawnTask& spawn);
// Only a plain code naming a downloaded folder is removed; built-in dictionaries stay.
std::expected<void, CommandError> delete_dictionary(SpellcheckState& state, const std::string& code);

}  // namespace velmora::command_api
