// A suite whose tests share one application, started before its first test and ended after its
// last. Built into the suites only: VELMORA_PATH is theirs.
#pragma once

#include <memory>

#include "driving.hpp"

namespace velmora::e2e {

// `Suite` gives each suite a session of its own.
template <class Suite>
class SuiteApp : public Driving {
 public:
  static void SetUpTestSuite() { app = AppSession::start(VELMORA_PATH); }
  static void TearDownTestSuite() { app.reset(); }

 protected:
  static inline std::unique_ptr<AppSession> app;
  WebDriver& driver() override { return *app->driver; }
};

}  // namespace velmora::e2e
