/*
 * Builds the benchmark project by drawing all its content from one seeded random engine and
 * writing it to disk. Writer lays out folders and documents and asks Prose for words, choices and
 * ULIDs; as they share the engine, adding, dropping or reordering a single draw changes what
 * follows it for the same seed. The manuscript has to be made before the story bible, because
 * theme entries point at scene ULIDs gathered on the way. A file that fails doesn't stop the work:
 * the first error is kept and returned before the layout and settings are saved.
 */
#include "generate_project.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <string_view>

#include "velmora/document-io/document.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::bench_corpus {
namespace {

namespace fs = std::filesystem;
using document_io::YamlMapping;
using document_io::YamlSequence;
using document_io::YamlValue;
using project_model::NodeKind;
using project_model::ProjectNode;

// Order matters: Prose takes a word's position as its frequency rank, so the first words dominate
// the text. The accented words bring multi-byte UTF-8 into it. No entry contains a probe word,
// which leaves their frequency to Prose::text.
constexpr std::string_view kCommonWords[] = {
    "the", "and", "of", "to", "a", "in", "was", "he", "she", "it", "that", "her", "his", "had",
    "with", "for", "as", "on", "at", "not", "but", "by", "from", "they", "you", "were", "be",
    "this", "all", "there", "one", "so", "into", "out", "what", "up", "them", "when", "no",
    "would", "could", "like", "then", "only", "over", "back", "now", "through", "down", "before",
    "after", "again", "still", "never", "even", "long", "little", "more", "some", "know",
    "thought", "said", "looked", "came", "turned", "felt", "seemed", "left", "took", "night",
    "water", "light", "door", "hand", "eyes", "face", "voice", "house", "room", "road", "sea",
    "wind", "rain", "stone", "window", "morning", "evening", "silence", "moment", "father",
    "mother", "brother", "sister", "village", "city", "ship", "storm", "river", "letter",
    "garden", "fire", "winter", "summer", "shadow", "bridge", "market", "church", "tower",
    "forest", "field", "bread", "salt", "iron", "glass", "rope", "candle", "map", "key",
    "remembered", "whispered", "waited", "walked", "listened", "watched", "carried", "opened",
    "closed", "answered", "asked", "smiled", "laughed", "wept", "slept", "dreamed", "followed",
    "quiet", "cold", "dark", "bright", "old", "young", "heavy", "slow", "sudden", "strange",
    "familiar", "broken", "empty", "warm", "grey", "narrow", "distant", "careful", "tired",
    "café", "señora", "naïve", "façade", "fiancée", "déjà", "mañana", "über",
};

constexpr std::string_view kSyllables[] = {
    "ka", "ran", "tel", "mor", "vi", "sa", "len", "dor", "bri", "ost", "ul", "em", "far", "quin",
    "del", "ro", "pes", "nar", "thi", "gal", "ver", "um", "sel", "tor", "bal", "mi", "shen",
    "cor", "ad", "is", "wyn", "hal", "ber", "lo", "tan", "ev", "grim", "pa", "sor", "ith",
};

constexpr std::string_view kFirstNames[] = {
    "Mara", "Tobias", "Ines", "Rafael", "Greta", "Osric", "Lena", "Joaquín", "Wren", "Amadou",
    "Sabine", "Elias", "Noor", "Caspian", "Hedda", "Ilse", "Teodor", "Marisol", "Fenn", "Aurelie",
};

// Each theme entry takes one name as its title and file name, so the length of this list caps the
// number of themes.
constexpr std::string_view kThemeNames[] = {
    "Loss", "Home", "Betrayal", "Forgiveness", "Memory", "Duty", "Freedom", "Faith", "Exile",
    "Inheritance", "Courage", "Silence", "Hunger", "Truth", "Power", "Love", "Time", "Guilt",
    "Hope", "Chance",
};

constexpr std::string_view kStatuses[] = {"todo", "draft", "revised", "final"};
constexpr std::string_view kLabels[] = {"red", "orange", "yellow", "green", "blue", "purple"};
constexpr std::string_view kRelationTypes[] = {"ally", "rival", "sibling", "mentor", "lover"};

class Prose {
 public:
  explicit Prose(std::uint64_t seed) : rng_(seed) {
    // The common words go in first to get the top ranks; the invented ones fill the ranks below.
    for (auto w : kCommonWords) vocabulary_.emplace_back(w);
    // Invented words give the long tail of a novel's vocabulary: names, places, rare words.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kSyllables) - 1);
    std::uniform_int_distribution<int> parts(2, 4);
    while (vocabulary_.size() < 6000) {
      std::string word;
      for (int i = parts(rng_); i > 0; --i) word += kSyllables[pick(rng_)];
      // A word with the stem of a probe would give searches extra hits, so it is dropped and
      // another drawn. The loop tests the size reached, so dropped words don't shorten the
      // vocabulary.
      if (word.find("lant") != std::string::npos || word.find("harb") != std::string::npos) continue;
      vocabulary_.push_back(std::move(word));
    }
    std::vector<double> weights;
    for (std::size_t rank = 1; rank <= vocabulary_.size(); ++rank) {
      // Zipf's law: rank 1 weighs 1, rank 2 about 0.48 and rank 100 about 0.007. The distribution
      // scales the weights itself, so they need not add up to 1.
      weights.push_back(1.0 / std::pow(static_cast<double>(rank), 1.07));
    }
    zipf_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }

  std::mt19937_64& rng() { return rng_; }

  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  // Both ends can be drawn, and lo must not exceed hi. An index into a list therefore needs size -
  // 1 as its upper end, and a list that isn't empty.
  std::size_t between(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }
  template <typename T, std::size_t N>
  std::string pick(const T (&list)[N]) {
    return std::string(list[between(0, N - 1)]);
  }

  // The time part comes from a fixed base and a counter instead of the clock, so a seed gives the
  // same ULIDs on every run. It grows by 1000 with each call, which keeps ULIDs distinct and
  // sorting in the order they were made. The ten random bytes are the 80 bits a ULID has beside
  // its time.
  std::string ulid() {
    unsigned char random[10];
    for (auto& b : random) b = static_cast<unsigned char>(rng_());
    return util_io::ulid_from_parts(1'700'000'000'000ULL + counter_++ * 1000, random);
  }

  // Paragraphs of sentences until `words` words are written; `probes` puts the probe words in.
  std::string text(std::size_t words, bool lantern, bool harbour, std::size_t& written) {
    std::string out;
    std::size_t left = words;
    // Positions run from 0 to words - 1, so words + 1 is never reached and means no probe.
    std::size_t lantern_at = lantern ? between(0, words) : words + 1;
    std::size_t harbour_at = harbour ? between(0, words) : words + 1;
    while (left > 0) {
      const bool dialogue = chance(0.2);
      if (dialogue) out += '"';
      for (std::size_t s = between(2, 6); s > 0 && left > 0; --s) {
        // Cutting the last sentence to what is left makes the text end on exactly the number of
        // words asked for.
        const std::size_t length = std::min(left, between(5, 22));
        for (std::size_t i = 0; i < length; ++i) {
          const std::size_t position = words - left;
          std::string word;
          // The lantern is tested first, so it wins when both probes fall on the same position.
          // The phrase fills one position and counts as one word, though it puts three in the
          // text.
          if (position == lantern_at) {
            word = chance(0.5) ? std::string(kProbePhrase) : std::string(kProbeWord);
          } else if (position == harbour_at) {
            word = std::string(kProbeSecondWord);
          } else {
            word = vocabulary_[zipf_(rng_)];
          }
          // The cast to unsigned char is needed because toupper is undefined for negative values,
          // which the bytes of accented letters can be where char is signed. This has to come
          // before the emphasis below, or the first character would be an asterisk.
          if (i == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
          if (chance(0.01)) word = "*" + word + "*";
          out += word;
          --left;
          ++written;
          if (i + 1 < length) out += chance(0.08) ? ", " : " ";
        }
        // The second chance is drawn only when the first fails, so about 6% of sentences end in a
        // question mark, 3.8% in an exclamation mark and 90% in a full stop.
        out += chance(0.06) ? "?" : chance(0.04) ? "!" : ".";
        // s still counts the current sentence, so the space is added only when another one follows
        // in this paragraph.
        if (s > 1 && left > 0) out += ' ';
      }
      // The speaker's tag is not added to the word count.
      if (dialogue) out += "\" " + pick(kFirstNames) + " said.";
      out += "\n\n";
    }
    return out;
  }

 private:
  // The only source of randomness; the other distributions are built anew for each use, so besides
  // zipf_ no drawing state lives outside it.
  std::mt19937_64 rng_;
  std::vector<std::string> vocabulary_;
  // Draws indexes into vocabulary_, so the two must keep the same length and order.
  std::discrete_distribution<std::size_t> zipf_;
  std::uint64_t counter_ = 0;
};

YamlValue string_list(const std::vector<std::string>& items) {
  YamlSequence seq;
  for (const auto& item : items) seq.emplace_back(item);
  return YamlValue(std::move(seq));
}

YamlValue mapping(std::initializer_list<std::pair<std::string, YamlValue>> entries) {
  YamlMapping map;
  // The elements of an initializer_list are const, so the values are copied here and can't be
  // moved out.
  for (const auto& [key, value] : entries) map.push_back({YamlValue(key), value});
  return YamlValue(std::move(map));
}

// Good for one run: the counters, the ULID lists and the first error build up in the fields and
// are not reset.
class Writer {
 public:
  Writer(const fs::path& root, const CorpusOptions& options)
      : root_(root), options_(options), prose_(options.seed) {}

  std::expected<GeneratedProject, std::string> run() {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", root_.string(), ec.message()));
    out_.root = root_;
    // The cap keeps the subtraction below from wrapping round when more entries than documents are
    // asked for. The defaults give 200 entries, 1800 scenes and an average of 500 words.
    const std::size_t bible = std::min(options_.bible_entries, options_.documents);
    const std::size_t manuscript = options_.documents - bible;
    average_words_ = options_.documents ? options_.words / options_.documents : 0;

    std::vector<ProjectNode> nodes;
    nodes.push_back(manuscript_folder(manuscript));
    nodes.push_back(bible_folder(bible));
    if (!error_.empty()) return std::unexpected(error_);

    project_model::ProjectLayout layout = project_model::default_layout();
    layout.nodes = std::move(nodes);
    layout.word_target = 120000;
    if (auto saved = project_model::save_layout(root_, layout); !saved) {
      return std::unexpected(saved.error().message());
    }
    auto settings = project_model::new_project_settings("The Lantern Keeper");
    settings.author = "Bench Mark";
    if (auto saved = project_model::save_settings(root_, settings); !saved) {
      return std::unexpected(saved.error().message());
    }
    return out_;
  }

 private:
  // Has to run before the documents of a folder are written, since opening a file for writing
  // doesn't create its directory. The same ULID goes into the folder's metadata and the layout
  // node, which ties the two together.
  ProjectNode folder(const std::string& rel, const std::string& title) {
    ProjectNode node;
    node.ulid = prose_.ulid();
    node.kind = NodeKind::folder;
    node.path = rel;
    std::error_code ec;
    fs::create_directories(root_ / rel, ec);
    if (ec) fail(rel, ec.message());
    auto saved = project_model::save_folder_meta(root_ / rel, {node.ulid, title, std::nullopt});
    if (!saved) fail(rel, saved.error().message());
    ++out_.folders;
    return node;
  }

  ProjectNode document(const std::string& rel, document_io::DocumentMeta meta, std::size_t words,
                       std::string heading = {}) {
    ProjectNode node;
    node.ulid = meta.id = prose_.ulid();
    node.kind = NodeKind::document;
    node.path = rel;
    const bool lantern = prose_.chance(0.25);
    // Makes the second probe lean towards the first: 0.25 * 0.6 = 15% of documents are drawn for
    // both and 0.75 * 0.2 = 15% for harbour alone, 30% in all.
    const bool harbour = prose_.chance(lantern ? 0.6 : 0.2);
    std::string body = heading.empty() ? std::string() : "## " + heading + "\n\n";
    body += prose_.text(words, lantern, harbour, out_.words);
    const std::string text = document_io::serialize_document(meta, body);
    std::ofstream file(root_ / rel, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) fail(rel, "write failed");
    out_.bytes += text.size();
    ++out_.documents;
    out_.document_ulids.push_back(node.ulid);
    out_.document_paths.push_back(root_ / rel);
    return node;
  }

  // Spreads lengths evenly around the scaled average. With an average of 500, a scene at scale
  // 1.05 gets 210 to 840 words and a bible entry at 0.5 gets 100 to 400. By default that comes to
  // about 1800 * 525 + 200 * 250 = 995,000 words, close to the total asked for.
  std::size_t words_for_document(double scale) {
    const auto base = static_cast<double>(average_words_) * scale;
    return prose_.between(static_cast<std::size_t>(base * 0.4), static_cast<std::size_t>(base * 1.6));
  }

  ProjectNode manuscript_folder(std::size_t scenes) {
    ProjectNode top = folder("Manuscript", "Manuscript");
    constexpr std::size_t kParts = 4, kChapters = 15;
    // Rounds up so that 60 chapters have room for all scenes: 1800 give 30 a chapter, while 61
    // give 2, which fills 30 chapters and leaves one scene for chapter 31. As the loops all stop
    // at the last scene, no empty part or chapter is made after it.
    const std::size_t per_chapter = (scenes + kParts * kChapters - 1) / (kParts * kChapters);
    std::size_t made = 0;
    for (std::size_t p = 1; p <= kParts && made < scenes; ++p) {
      const std::string part_rel = fmt::format("Manuscript/Part {}", p);
      ProjectNode part = folder(part_rel, fmt::format("Part {}", p));
      for (std::size_t c = 1; c <= kChapters && made < scenes; ++c) {
        // Chapters are numbered through the whole book, so part 2 begins with chapter 16.
        const std::size_t chapter_no = (p - 1) * kChapters + c;
        const std::string chapter_rel = fmt::format("{}/Chapter {}", part_rel, chapter_no);
        ProjectNode chapter = folder(chapter_rel, fmt::format("Chapter {}", chapter_no));
        chapter.section_type = "chapter";
        for (std::size_t s = 1; s <= per_chapter && made < scenes; ++s, ++made) {
          document_io::DocumentMeta meta;
          meta.title = fmt::format("Scene {}.{}", chapter_no, s);
          if (prose_.chance(0.7)) meta.synopsis = prose_.text(12, false, false, scratch_);
          meta.status = prose_.pick(kStatuses);
          if (prose_.chance(0.3)) meta.label = prose_.pick(kLabels);
          if (prose_.chance(0.2)) meta.keywords = {prose_.pick(kFirstNames)};
          const std::string rel = fmt::format("{}/Scene {}.md", chapter_rel, s);
          // The title has to be copied before meta is moved into document below.
          std::string heading = prose_.chance(0.3) ? meta.title : std::string();
          const std::size_t words = words_for_document(1.05);
          chapter.children.push_back(document(rel, std::move(meta), words, std::move(heading)));
          scene_ulids_.push_back(chapter.children.back().ulid);
        }
        part.children.push_back(std::move(chapter));
      }
      top.children.push_back(std::move(part));
    }
    return top;
  }

  ProjectNode bible_folder(std::size_t entries) {
    ProjectNode top = folder("StoryBible", "Story Bible");
    struct Group {
      std::string name;
      std::string type;
      std::size_t count;
    };
    // The first limit keeps kThemeNames[i - 1] below inside the list.
    const std::size_t themes = std::min<std::size_t>(std::size(kThemeNames), entries / 10);
    const std::size_t rest = entries - themes;
    // Notes take what the rounded-down shares leave, so the counts add up to entries. For 200: 72
    // characters, 45 places, 20 themes, 36 scenes and 27 notes. A group with no entries still gets
    // its folder.
    const std::vector<Group> groups = {
        {"Characters", "character", rest * 2 / 5},
        {"Places", "place", rest / 4},
        {"Themes", "theme", themes},
        {"Scenes", "scene", rest / 5},
        {"Notes", "note", rest - rest * 2 / 5 - rest / 4 - rest / 5},
    };
    for (const auto& group : groups) {
      ProjectNode folder_node = folder("StoryBible/" + group.name, group.name);
      for (std::size_t i = 1; i <= group.count; ++i) {
        document_io::DocumentMeta meta;
        // The title becomes the file name, so it must be unique in its folder; the number sees to
        // that where first names repeat.
        meta.title = group.type == "theme"       ? std::string(kThemeNames[i - 1])
                     : group.type == "character" ? fmt::format("{} {}", prose_.pick(kFirstNames), i)
                                                 : fmt::format("{} {}", group.name, i);
        meta.extra["type"] = YamlValue(group.type);
        std::vector<std::string> tags = {group.type};
        if (prose_.chance(0.5)) tags.push_back(prose_.pick(kLabels));
        meta.extra["tags"] = string_list(tags);
        add_craft_keys(group.type, meta);
        const std::string rel = fmt::format("StoryBible/{}/{}.md", group.name, meta.title);
        folder_node.children.push_back(document(rel, std::move(meta), words_for_document(0.5)));
        // Added only after its own craft keys are made, so a character relates to earlier ones,
        // never to itself, and the first has no relationships.
        if (group.type == "character") character_ulids_.push_back(folder_node.children.back().ulid);
      }
      top.children.push_back(std::move(folder_node));
    }
    return top;
  }

  // Places and notes get no extra keys. Targets are drawn with repetition, so an entry may name
  // the same character or scene twice. Themes refer to manuscript scenes, as the scene entries of
  // the bible are not put into scene_ulids_.
  void add_craft_keys(const std::string& type, document_io::DocumentMeta& meta) {
    if (type == "character" && !character_ulids_.empty()) {
      YamlSequence relationships;
      for (std::size_t r = prose_.between(1, 3); r > 0; --r) {
        relationships.push_back(mapping(
            {{"target", YamlValue(character_ulids_[prose_.between(0, character_ulids_.size() - 1)])},
             {"type", YamlValue(prose_.pick(kRelationTypes))},
             {"forwardLabel", YamlValue("knows")}}));
      }
      meta.extra["relationships"] = YamlValue(std::move(relationships));
    } else if (type == "theme" && !scene_ulids_.empty()) {
      YamlSequence appears;
      for (std::size_t a = prose_.between(3, 8); a > 0; --a) {
        appears.push_back(
            mapping({{"scene", YamlValue(scene_ulids_[prose_.between(0, scene_ulids_.size() - 1)])},
                     {"meaning", YamlValue(prose_.text(6, false, false, scratch_))}}));
      }
      meta.extra["appears_in"] = YamlValue(std::move(appears));
      meta.extra["scaffolded_by"] = YamlValue("theme:thematic-arc");
    } else if (type == "scene") {
      meta.extra["beats_fulfilled"] = string_list({prose_.ulid(), prose_.ulid()});
      meta.extra["scaffolded_by"] = YamlValue("plot:three-act");
    }
  }

  void fail(const std::string& rel, const std::string& why) {
    // Later errors are dropped, so the caller sees the first failure and not one that followed
    // from it.
    if (error_.empty()) error_ = fmt::format("{}: {}", (root_ / rel).string(), why);
  }

  fs::path root_;
  CorpusOptions options_;
  Prose prose_;
  GeneratedProject out_;
  std::size_t average_words_ = 0;
  std::size_t scratch_ = 0;  // words of synopses and meanings, not counted as prose
  std::vector<std::string> scene_ulids_;
  std::vector<std::string> character_ulids_;
  std::string error_;
};

}  // namespace

std::expected<GeneratedProject, std::string> generate_project(const fs::path& root,
                                                              const CorpusOptions& options) {
  return Writer(root, options).run();
}

}  // namespace velmora::bench_corpus
