/*
 * Pins the JSON each kind of engine status turns into and the event names under which a status
 * reaches a sink, using plain values without a server or folder.
 */
#include <gtest/gtest.h>

#include "velmora/language-pack/status.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::language_pack {
namespace {

TEST(EngineStatusJson, EveryKindHasItsFlatForm) {
  // An unknown total is written as null and not left out, while a message appears only with an
  // error and has its quotes escaped.
  const struct {
    EngineStatus status;
    const char* json;
  } cases[] = {
      {EngineStatus::not_installed(), R"({"kind":"not_installed"})"},
      {EngineStatus::downloading(512, std::nullopt), R"({"kind":"downloading","downloaded":512,"total":null})"},
      {EngineStatus::downloading(0, 9000), R"({"kind":"downloading","downloaded":0,"total":9000})"},
      {EngineStatus::indexing(), R"({"kind":"indexing"})"},
      {EngineStatus::ready(), R"({"kind":"ready"})"},
      {EngineStatus::error("HTTP error: x \"y\""), R"({"kind":"error","message":"HTTP error: x \"y\""})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(*util_io::json::to_string(to_json(c.status), util_io::json::Style::compact), c.json);
  }
}

TEST(EngineStatusJson, EventNamesCarryTheLanguage) {
  EXPECT_EQ(status_event_name("thesaurus", "es"), "thesaurus_status_es");
  EXPECT_EQ(status_event_name("lemmatization", "en"), "lemmatization_status_en");
  std::vector<std::string> seen;
  StatusSink sink([&](std::string_view event, const util_io::json::Value&) { seen.emplace_back(event); });
  // The copy still fills the same vector, because the lambda inside it holds seen by reference.
  StatusSink copy = sink;
  write_engine_status(copy, status_event_name("rhyme", "es"), EngineStatus::ready());
  EXPECT_EQ(seen, std::vector<std::string>{"rhyme_status_es"});
}

}  // namespace
}  // namespace velmora::language_pack
