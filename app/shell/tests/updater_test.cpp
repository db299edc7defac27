// The updater's manifest check against signatures made by Debian's minisign.
#include <sodium.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "velmora/shell/updater.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::shell {
namespace {

using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

struct Keys {
  TempDir dir;
  std::string pub;
  explicit Keys(const std::string& name = "key") {
    std::string cmd = std::string(MINISIGN_PATH) + " -G -W -f -p '" + (dir / (name + ".pub")).string() + "' -s '" +
                      (dir / (name + ".sec")).string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    pub = read_file(dir / (name + ".pub"));
  }
  std::string sign(const std::string& manifest, bool legacy = false) {
    write_file(dir / "latest.json", manifest);
    std::string cmd = std::string(MINISIGN_PATH) + " -S " + (legacy ? "-l " : "") + "-s '" + (dir / "key.sec").string() +
                      "' -m '" + (dir / "latest.json").string() + "' -t 'velmora 0.2.0' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read_file(dir / "latest.json.minisig");
  }
};

std::string base64_of(const std::string& text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

const std::string kManifest = R"({"version":"0.2.0","notes":"Faster start","pub_date":"2026-12-01T00:00:00Z"})";

TEST(Updater, AGoodManifestIsAcceptedInEveryKeyForm) {
  Keys keys;
  std::string sig = keys.sign(kManifest);
  std::string key_line = keys.pub.substr(keys.pub.find('\n') + 1);
  // minisign prints the key id without leading zeros; the published 152-character form has all
  // sixteen digits.
  const std::string comment = "untrusted comment: minisign public key ";
  std::string id = keys.pub.substr(comment.size(), keys.pub.find('\n') - comment.size());
  const std::string published = base64_of(comment + std::string(16 - id.size(), '0') + id + "\n" + key_line);
  for (const std::string& key : {keys.pub, key_line, base64_of(keys.pub), published}) {
    auto check = check_manifest(kManifest, sig, key, "0.1.0");
    ASSERT_TRUE(check.has_value()) << check.error();
    EXPECT_TRUE(check->available);
    EXPECT_EQ(check->version, "0.2.0");
    EXPECT_EQ(check->notes, "Faster start");
  }
  EXPECT_EQ(published.size(), 152u);
  auto same = check_manifest(kManifest, sig, keys.pub, "0.2.0");
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->available);
  auto legacy = check_manifest(kManifest, keys.sign(kManifest, true), keys.pub, "0.1.0");
  EXPECT_TRUE(legacy.has_value()) << legacy.error();
}

TEST(Updater, TamperedManifestsCommentsAndForeignKeysAreRefused) {
  Keys keys;
  Keys other("other");
  std::string sig = keys.sign(kManifest);
  std::string tampered = kManifest;
  tampered.replace(tampered.find("0.2.0"), 5, "9.9.9");
  EXPECT_EQ(check_manifest(tampered, sig, keys.pub, "0.1.0").error(), "signature: verification failed");

  std::string comment = sig;
  comment.replace(comment.find("velmora 0.2.0"), 13, "velmora 9.9.9");
  EXPECT_EQ(check_manifest(kManifest, comment, keys.pub, "0.1.0").error(),
            "signature: trusted comment verification failed");

  EXPECT_EQ(check_manifest(kManifest, sig, other.pub, "0.1.0").error(), "signature: made with another key");
  EXPECT_FALSE(check_manifest(kManifest, "not a signature", keys.pub, "0.1.0").has_value());
  EXPECT_FALSE(check_manifest(kManifest, sig, "not a key", "0.1.0").has_value());
}

TEST(Updater, VersionsCompareNumerically) {
  EXPECT_EQ(compare_versions("0.10.0", "0.9.9"), 1);
  EXPECT_EQ(compare_versions("v1.2.3", "1.2.3"), 0);
  EXPECT_EQ(compare_versions("1.2", "1.2.1"), -1);
  EXPECT_EQ(manifest_name(), "latest-linux-x86_64.json");
}

}  // namespace
}  // namespace velmora::shell
