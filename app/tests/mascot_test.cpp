// The mascot without a display: where its window goes, what its end saves, when it opens at
// start-up, and the nine actions with their confirmations.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/commands/mascot.hpp"
#include "velmora/app/settings.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
namespace fs = std::filesystem;

// The double's whole window state is open_at: a value means a window stands at that rectangle,
// empty means there is none. The counters are separate from it and are not reset by close, so a
// test can tell one window built and shown again from two windows built.
class RecordingMascot final : public MascotControl {
 public:
  bool is_open() override { return open_at.has_value(); }
  // Counts only when a window exists. In the open-twice test the first mascot_open therefore
  // leaves shown at 0 and the second raises it to 1, whether or not the command calls show before
  // it builds.
  bool show() override {
    if (open_at) ++shown;
    return open_at.has_value();
  }
  std::expected<void, std::string> open(const Geometry& where) override {
    open_at = where;
    ++opened;
    return {};
  }
  // Closing with nothing open succeeds as well, because resetting an empty optional does nothing.
  std::expected<void, std::string> close() override {
    open_at.reset();
    return {};
  }
  std::vector<MonitorRect> monitors() override { return screens; }
  std::optional<Geometry> open_at;
  int opened = 0, shown = 0;
  std::vector<MonitorRect> screens{{0, 0, 1440, 900}};
};

// The order of the two members matters: they are initialised as declared, and the callback handed
// to t reads mascot through this. With t first, a callback run during its construction would copy
// a pointer that does not exist yet.
struct MascotApp {
  std::shared_ptr<RecordingMascot> mascot = std::make_shared<RecordingMascot>();
  TestApp t{[this](CommandRegistry& r) {
    register_all_commands(r);
    register_mascot_commands(r, mascot);
  }};
  // Expects a successful reply whatever the action's outcome. An unknown action, a missing project
  // or a request for confirmation is told by the value's "kind", not by a failed command, so
  // callers compare the returned value.
  Json act(const std::string& name, Json args, bool confirmed) {
    Reply r = t.call("mascot_execute_action", {{"name", name}, {"args", std::move(args)}, {"confirmed", confirmed}});
    EXPECT_TRUE(r.ok) << r.value.dump();
    return r.value;
  }
};

std::array<double, 4> rect(const Geometry& g) { return {g.x, g.y, g.width, g.height}; }

TEST(Mascot, ItOpensInTheFirstMonitorsCornerUnlessItsSavedPlaceStillShows) {
  const std::vector<MonitorRect> screen{{0, 0, 1440, 900}};
  // The corner leaves 20 units free on the right and at the bottom: 1440 - 140 - 20 = 1280 and 900
  // - 320 - 20 = 560.
  EXPECT_EQ(rect(mascot_placement(std::nullopt, screen)), (std::array<double, 4>{1280, 560, 140, 320}));
  // With no monitor listed, the result is what the same sum gives for a 1280 by 800 screen: 1280 -
  // 160 = 1120 and 800 - 340 = 460.
  EXPECT_EQ(rect(mascot_placement(std::nullopt, {})), (std::array<double, 4>{1120, 460, 140, 320}));
  EXPECT_EQ(rect(mascot_placement(Geometry{100, 100, 140, 320}, screen)), (std::array<double, 4>{100, 100, 140, 320}));
  // On a monitor that has gone: the corner, with the saved size.
  EXPECT_EQ(rect(mascot_placement(Geometry{3000, 100, 150, 300}, screen)), (std::array<double, 4>{1280, 560, 150, 300}));
  // A monitor narrower than 160 units: its own left edge.
  EXPECT_EQ(mascot_placement(std::nullopt, {{50, 0, 100, 900}}).x, 50);
}

TEST(Mascot, OpenTwiceShowsTheOneWindowAndItsEndSavesItsPlace) {
  MascotApp m;
  EXPECT_EQ(m.t.call("mascot_is_open").value, Json(false));
  EXPECT_TRUE(m.t.call("mascot_close").ok);  // nothing to close
  EXPECT_TRUE(m.t.call("mascot_open").ok);
  EXPECT_TRUE(m.t.call("mascot_open").ok);
  EXPECT_EQ(m.mascot->opened, 1);
  EXPECT_EQ(m.mascot->shown, 1);
  EXPECT_EQ(m.t.call("mascot_is_open").value, Json(true));
  // Only a position is passed in, so the saved width and height are the default 140 by 320.
  mascot_destroyed(*m.t.app, 700, 80);
  EXPECT_EQ(read_setting(*m.t.app, "mascotGeometry"), (Json{{"x", 700.0}, {"y", 80.0}, {"w", 140.0}, {"h", 320.0}}));
  // Calling mascot_destroyed directly does not touch the double, whose open_at is still set.
  // Without this close the next mascot_open would find a window and build nothing.
  EXPECT_TRUE(m.t.call("mascot_close").ok);
  EXPECT_TRUE(m.t.call("mascot_open").ok);
  // The saved place was read back: with nothing saved, this screen would give 1280, 560.
  EXPECT_EQ(rect(*m.mascot->open_at), (std::array<double, 4>{700, 80, 140, 320}));
}

TEST(Mascot, OnlyTheJsonValueTrueOpensItAtStartUp) {
  // A fresh app for each value keeps the saved setting and the opened count from carrying over.
  // The string "true" and the number 1 are there to show that nothing is converted to a boolean.
  for (const Json& value : {Json("true"), Json(1), Json(false), Json(true)}) {
    SCOPED_TRACE(value.dump());
    MascotApp m;
    save_setting(*m.t.app, "assistant.mascot.enabled", value);
    mascot_autostart(*m.t.app, *m.mascot);
    EXPECT_EQ(m.mascot->opened, value == Json(true) ? 1 : 0);
  }
}

TEST(Mascot, ActionsAnswerAtOnceAskFirstOrDoTheirWork) {
  MascotApp m;
  struct Case {
    std::string name;
    Json args;
    bool confirmed;
    Json want;
  };
  // One app without a project serves all the cases. A category that is not a string is left out of
  // the summary but still passed on in args. An unconfirmed create_snapshot asks first and does
  // not mention the missing project; only the confirmed one answers noProject, while word_count
  // reports the same lack as an error.
  const std::vector<Case> cases{
      {"open_compile_panel", Json{{"format", "epub"}}, false,
       Json{{"kind", "ok"}, {"summary", "Open compile panel (epub)"}, {"data", {{"navigate", "compile"}, {"args", {{"format", "epub"}}}}}}},
      {"open_compile_panel", nullptr, false,
       Json{{"kind", "ok"}, {"summary", "Open compile panel (the project)"}, {"data", {{"navigate", "compile"}, {"args", nullptr}}}}},
      {"open_settings", Json{{"category", 5}}, false,
       Json{{"kind", "ok"}, {"summary", "Open Settings"}, {"data", {{"navigate", "settings"}, {"args", {{"category", 5}}}}}}},
      {"open_settings", Json{{"category", "Editor"}}, false,
       Json{{"kind", "ok"}, {"summary", "Open Settings (Editor)"}, {"data", {{"navigate", "settings"}, {"args", {{"category", "Editor"}}}}}}},
      {"toggle_distraction_free", nullptr, false,
       Json{{"kind", "needsConfirmation"}, {"action_name", "toggle_distraction_free"}, {"summary", "Toggle distraction-free mode"}}},
      {"toggle_distraction_free", nullptr, true,
       Json{{"kind", "ok"}, {"summary", "Toggling distraction-free mode."}, {"data", {{"navigate", "distractionFree"}}}}},
      {"create_snapshot", nullptr, false,
       Json{{"kind", "needsConfirmation"}, {"action_name", "create_snapshot"}, {"summary", "Save a snapshot of the current document"}}},
      {"create_snapshot", nullptr, true, Json{{"kind", "noProject"}}},
      {"word_count", nullptr, false, Json{{"kind", "error"}, {"message", "No project open"}}},
      {"dance", nullptr, true, Json{{"kind", "unknownAction"}, {"name", "dance"}}},
  };
  // The arguments are printed beside the name because several actions appear more than once.
  for (const Case& c : cases) EXPECT_EQ(m.act(c.name, c.args, c.confirmed), c.want) << c.name << " " << c.args.dump();
}

TEST(Mascot, TheSnapshotNamesTheWritersDocumentAndTheCountSpeaksOfOneDocument) {
  MascotApp m;
  TestApp& t = m.t;
  const fs::path root = t.dir.path() / "Novel.velmora";
  ASSERT_TRUE(t.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", nullptr}}).ok);
  Reply doc = t.call("create_node", {{"args", {{"kind", "document"}, {"title", "Scene"}}}});
  ASSERT_TRUE(doc.ok) << doc.value.dump();
  const std::string ulid = doc.value["ulid"];
  // The metadata carries the ULID that create_node returned, so the file on disk and the binder
  // node name the same document.
  ASSERT_TRUE(t.call("write_document_cmd", Json{{"args", {{"path", doc.value["disk_path"]},
                                                          {"meta", {{"id", ulid}, {"title", "Scene"}}},
                                                          {"body", "Three small words."},
                                                          {"expected_hash", ""}}}})
                  .ok);
  // Passes confirmed as false and still gets its numbers: counting changes nothing and needs no
  // confirmation.
  const Json counted = m.act("word_count", nullptr, false);
  EXPECT_EQ(counted["summary"], "3 words across 1 document");
  EXPECT_EQ(counted["data"], (Json{{"word_count", 3}, {"document_count", 1}}));

  // Without the document's ULID there is nothing to snapshot: never a guess from the folder.
  EXPECT_EQ(m.act("create_snapshot", nullptr, true), (Json{{"kind", "error"}, {"message", "no document is open to snapshot"}}));
  const Json taken = m.act("create_snapshot", Json{{"ulid", ulid}}, true);
  ASSERT_EQ(taken["kind"], "ok") << taken.dump();
  const std::string id = taken["data"]["snapshot_id"];
  // The summary shows just the first 16 characters of the id, while data carries the whole of it,
  // which the search of the list below needs.
  EXPECT_EQ(taken["summary"], "Snapshot saved (" + id.substr(0, 16) + ")");
  Reply listed = t.call("list_snapshots_cmd", {{"ulid", ulid}});
  ASSERT_TRUE(listed.ok);
  // Stays null when no listed snapshot has the id. Indexing a null value then yields null, so the
  // checks below fail and print the list instead of throwing.
  Json mine;
  for (const Json& s : listed.value) {
    if (s["id"] == id) mine = s;
  }
  EXPECT_EQ(mine["label"], "Mascot snapshot") << listed.value.dump();
  EXPECT_EQ(mine["kind"], "manual") << listed.value.dump();
}

}  // namespace
}  // namespace velmora::app
