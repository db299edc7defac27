// A pack engine of the lemma kind over a temporary folder, a recording status sink and the
// loopback server.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "loopback_server.hpp"
#include "tar_builder.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/language-pack/unpack.hpp"
#include "velmora/util-io/json_writer.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::language_pack::testing {

// Collects status events as pairs of name and compact JSON, in order of arrival. The sink it hands
// out holds a plain pointer to this object, so the object must outlive that sink and its copies.
class RecordingSink {
 public:
  StatusSink sink() {
    return StatusSink([this](std::string_view event, const util_io::json::Value& payload) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(event), *util_io::json::to_string(payload, util_io::json::Style::compact));
    });
  }
  // Returns a copy made under the lock, so a caller can walk it while new events arrive.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> payloads() const {
    std::vector<std::string> out;
    // events() takes the lock itself; holding it here as well would deadlock, since std::mutex is
    // not recursive.
    for (auto& [name, payload] : events()) out.push_back(payload);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A missing file reads as an empty string, just like an empty file, so existence has to be checked
// separately.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Loads "<lang>.lemmas.json" as the loaded data; a file holding "bad" is a corrupt pack.
inline PackSpec lemma_like_spec() {
  PackSpec pack_spec;
  pack_spec.name = "lemmatization";
  pack_spec.part_suffix = ".tar.gz.part";
  pack_spec.data_suffixes = {".lemma.fst", ".lemmas.json"};
  pack_spec.marker_suffix = ".version.json";
  pack_spec.schema_version = 1;
  // This is a switch, not a version number: the marker's own fst_format_version is 1 in the tests.
  pack_spec.fst_format_version = true;
  pack_spec.max_bytes = 1 << 20;
  pack_spec.idle_timeout = std::chrono::milliseconds(1000);
  pack_spec.install = [](std::string_view bytes, const PackConfig& config) -> std::expected<void, PackError> {
    auto done = unpack_flat(bytes, config.data_dir);
    if (!done) return std::unexpected(PackError::fst(done.error()));
    return {};
  };
  pack_spec.load = [](PackEngine& engine) -> std::expected<void, PackError> {
    // Copies the configuration under a lock that ends with the statement, so the file is read
    // without holding it.
    PackConfig config = engine.lock_ignoring_poison()->config;
    const std::string text = slurp(config.data_dir / (config.lang + ".lemmas.json"));
    if (text == "bad") {
      auto error = PackError::corrupt("parse lemmas: bad");
      engine.lock_ignoring_poison()->status = EngineStatus::error(error.text());
      return std::unexpected(error);
    }
    // Data and status are set under one lock, so a reader cannot see this ready status before the
    // data.
    auto held = engine.lock_ignoring_poison();
    held->loaded = std::make_shared<const std::string>(text);
    held->status = EngineStatus::ready();
    return {};
  };
  return pack_spec;
}

// Unpacking drops the pack/ prefix, which puts both files directly into the pack folder.
inline std::string good_archive() {
  return make_tar_gz({{"pack/en.lemma.fst", std::string(5000, 'k')}, {"pack/en.lemmas.json", "[\"be\"]"}});
}

// Googletest builds a new fixture for each test, so folder, server and recorded events are not
// shared between tests.
class RoadTest : public ::testing::Test {
 protected:
  // Only names the path; tests that place files there create the folder first.
  std::filesystem::path folder() const { return dir.path() / "lemmatization" / "en"; }
  PackEngineHandle engine_for(const std::string& url, const std::string& sha) {
    return new_pack_engine(PackConfig{folder(), "en", url, sha});
  }
  // A failed ASSERT returns from this helper, not from the calling test.
  void provision(const PackEngineHandle& engine) {
    auto claim = claim_provision(pack_spec, engine);
    ASSERT_TRUE(claim.has_value());
    provision_pack(pack_spec, recorder.sink(), std::move(*claim));
  }
  std::string status_json(PackEngine& engine) {
    return *util_io::json::to_string(to_json(*pack_status(engine)), util_io::json::Style::compact);
  }

  util_io::testing::TempDir dir;
  LoopbackServer server;
  RecordingSink recorder;
  PackSpec pack_spec = lemma_like_spec();
};

}  // namespace velmora::language_pack::testing
