// The engine's handles: the backend lock's use count (start-up skips its probe while a run holds
// or awaits it) and the status callback that stores, then sends.
#include <gtest/gtest.h>

#include "velmora/assistant/engine.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::assistant {
namespace {

// Fresh handles for each test, since a lock poisoned in one test must not reach another.
EngineHandles handles() {
  EngineHandles h;
  h.record = std::make_shared<util_io::Guarded<AssistantRecord>>();
  h.engine = std::make_shared<util_io::Guarded<OllamaBackend>>();
  h.cancel_pull = std::make_shared<std::atomic<bool>>(false);
  h.indexing = std::make_shared<std::atomic<bool>>(false);
  return h;
}

TEST(AssistantEngine, TheBackendIsInUseWhileHeld) {
  EngineHandles h = handles();
  EXPECT_FALSE(backend_in_use(h));
  {
    // The use count lasts as long as this object, so the inner scope is what ends the use before
    // the next check.
    auto held = lock_backend(h);
    ASSERT_TRUE(held);
    EXPECT_TRUE(backend_in_use(h));
    (*held)->managed_install = true;
  }
  EXPECT_FALSE(backend_in_use(h));
  // The flag written through the held lock must still be there after the release.
  EXPECT_TRUE(h.engine->lock_ignoring_poison()->managed_install);
  h.engine->poison_for_test();
  auto poisoned = lock_backend(h);
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(poisoned.error().text(), "internal state lock poisoned");
  // A failed lock has to give its use back too, or the backend would count as in use from then on.
  EXPECT_FALSE(backend_in_use(h));
}

TEST(AssistantEngine, TheReporterStoresThenSendsEvenOverAPoisonedRecord) {
  EngineHandles h = handles();
  std::vector<std::string> sent;
  language_pack::StatusSink sink([&](std::string_view event, const util_io::json::Value& payload) {
    sent.push_back(std::string(event) + " " + util_io::json::to_string(payload, util_io::json::Style::compact).value());
  });
  const StatusReporter report(h, sink);
  report(AssistantStatus::downloading(3, std::nullopt));
  EXPECT_EQ(h.record->lock_ignoring_poison()->status, AssistantStatus::downloading(3, std::nullopt));
  // From here a plain lock of the record fails; the second report must still reach the sink.
  h.record->poison_for_test();
  report(AssistantStatus::error("IO error: x"));
  EXPECT_EQ(sent, (std::vector<std::string>{R"(assistant_status {"kind":"downloading","downloaded":3,"total":null})",
                                            R"(assistant_status {"kind":"error","message":"IO error: x"})"}));
  // Reading a copy of the status does not look past the poison: it gives nothing.
  EXPECT_FALSE(status_copy(h));
}

}  // namespace
}  // namespace velmora::assistant
