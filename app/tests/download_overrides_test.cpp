// The "downloads.<source id>.url" / ".sha256" settings replace a pinned download in the running
// application, as the environment's overrides do.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/app/settings.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {
namespace {

// Two applications share one data folder: the first saves the settings, the second is built
// afterwards and must start with them in its engine records.
TEST(DownloadOverrides, saved_settings_replace_the_pinned_sources_of_the_next_start) {
  testing::TestApp first;
  const std::string digest(64, 'a');
  save_setting(*first.app, "downloads.rclone.archive.url", "http://127.0.0.1:9/rclone.zip");
  save_setting(*first.app, "downloads.rclone.archive.sha256", digest);
  save_setting(*first.app, "downloads.languagetool.archive.url", "http://127.0.0.1:9/lt.zip");
  save_setting(*first.app, "downloads.languagetool.archive.sha256", 7);  // not a text: ignored
  save_setting(*first.app, "downloads.thesaurus.es.url", "file:///srv/packs/es.jsonl.gz");
  save_setting(*first.app, "downloads.thesaurus.es.sha256", digest);

  AppOptions options;
  // The same data folder as the first application's, so the second reads the settings file just
  // written.
  options.folders = AppFolders(testing::env_with_data_dir(first.data_dir()));
  options.file_viewer = "true";
  AppHandle app = build_app(std::move(options), {});
  // The service records are read only after this call; build_app alone is not what the test relies
  // on.
  configure_services(app);
  {
    // The block ends the locks before the runtime is joined, so no task can be left waiting for
    // one of them.
    auto rclone = app->state<RcloneState>().config->lock_ignoring_poison();
    EXPECT_EQ(rclone->url, "http://127.0.0.1:9/rclone.zip");
    EXPECT_EQ(rclone->sha256, digest);
    auto lt = app->state<LanguageToolState>().config->lock_ignoring_poison();
    EXPECT_EQ(lt->zip_url, "http://127.0.0.1:9/lt.zip");
    EXPECT_EQ(lt->zip_sha256, "");
    // The pack-road engines take them too.
    auto es = app->state<ThesaurusEsState>().engine->lock_ignoring_poison();
    EXPECT_EQ(es->config.url, "file:///srv/packs/es.jsonl.gz");
    EXPECT_EQ(es->config.sha256, digest);
  }
  // The second application was built by hand here, so the test joins its runtime itself.
  app->runtime().join();
}

}  // namespace
}  // namespace velmora::app
