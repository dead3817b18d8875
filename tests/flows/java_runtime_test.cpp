#include "flows/java_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>

#include "flows/runtime_fixture.h"
#include "game/java_discovery.h"
#include "platform/env_guard.h"
#include "shell/state.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace launcher::flows {
namespace {

namespace fs = std::filesystem;
using launcher::testing::EnvGuard;
using launcher::testing::sha256_hex;
using launcher::testing::write_file;

TEST(RuntimeArchive, KindByTheAddressEnding) {
  struct Case {
    std::string url;
    std::optional<RuntimeArchiveKind> kind;
  };
  const std::vector<Case> cases = {
      {"https://h/jre.zip", RuntimeArchiveKind::Zip},
      {"https://h/jre.tar.gz", RuntimeArchiveKind::TarGz},
      {"https://h/jre.tgz", RuntimeArchiveKind::TarGz},
      {"https://h/jre.ZIP", std::nullopt},
      {"https://h/jre.tar.gz?sig=1", std::nullopt},
      {"https://h/jre.tar", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime_archive_kind(c.url), c.kind) << c.url;
}

TEST(RuntimeArchive, DigestFromItsVariableElseOnlyForTheBuiltInAddress) {
  const std::string builtin = game::default_modern_runtime_url();
  const std::string digest(64, 'a');
  struct Case {
    std::optional<std::string> variable;
    std::string url;
    std::optional<std::string> expected;  // "error" for an error
  };
  const std::vector<Case> cases = {
      {std::nullopt, builtin, "builtin"},
      {std::nullopt, "http://127.0.0.1/other.zip", std::nullopt},
      {"   ", "http://127.0.0.1/other.zip", std::nullopt},
      {" " + std::string(64, 'A') + " ", "http://127.0.0.1/other.zip", digest},
      {digest, builtin, digest},
      {"not-a-digest", builtin, "error"},
      {std::string(63, 'a'), "http://127.0.0.1/other.zip", "error"},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set(kModernRuntimeDigestVariable, c.variable);
    auto found = runtime_archive_digest(true, c.url);
    if (c.expected == "error") {
      EXPECT_FALSE(found.ok()) << *c.variable;
      continue;
    }
    ASSERT_TRUE(found.ok()) << found.error().full_text();
    if (c.expected == "builtin") {
      ASSERT_TRUE(found->has_value());
      EXPECT_EQ((*found)->size(), 64u);
    } else {
      EXPECT_EQ(*found, c.expected) << c.url;
    }
  }
}

class RuntimeDownload : public ::testing::Test {
 protected:
  RuntimeDownload() {
    server_.server().Get("/jre.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content(archive_, "application/gzip");
    });
    server_.start();
    env_.set(game::kModernRuntimeUrlVariable, server_.url("/jre.tar.gz"));
    env_.set(kModernRuntimeDigestVariable, sha256_hex(archive_));
    env_.set(kCustomJavaVariable, std::nullopt);
  }

  const platform::HttpClient& client() { return *client_; }
  fs::path folder() const { return runtime_folder(game_dir_.path(), true); }
  fs::path java() const { return runtime_executable(folder(), false); }
  fs::path archive_file() const {
    return folder().string() + std::string(kRuntimeArchiveExtension);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(game_dir_.path()))
      names.push_back(fs::relative(e.path(), game_dir_.path()).generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string archive_ = testing::runtime_archive("echo runtime");
  launcher::testing::TempDir game_dir_;
  EnvGuard env_;
  launcher::testing::LocalHttpServer server_;
  std::atomic<int> requests_{0};
  std::shared_ptr<platform::HttpClient> client_ =
      platform::HttpClient::create({std::string(shell::kUserAgent)}).value();
};

TEST_F(RuntimeDownload, AVerifiedArchiveReplacesTheRuntimeFolder) {
  write_file(folder() / "stale.txt", "from a broken download");
  ASSERT_TRUE(download_java_runtime(folder(), true, client()).ok());

  EXPECT_EQ(entries(), (std::vector<std::string>{
                           "runtime", "runtime/java-modern", "runtime/java-modern/bin",
                           "runtime/java-modern/bin/java", "runtime/java-modern/release"}));
  EXPECT_NE(fs::status(java()).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(RuntimeDownload, AnArchiveWithAnotherDigestIsNeitherKeptNorUnpacked) {
  env_.set(kModernRuntimeDigestVariable, sha256_hex("another archive"));
  Status done = download_java_runtime(folder(), true, client());
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error().short_text().find(server_.url("/jre.tar.gz")), std::string::npos)
      << done.error().short_text();
  EXPECT_EQ(requests_.load(), 1);
  // Only the empty runtime folder remains: no archive, no side file, nothing unpacked.
  EXPECT_EQ(entries(), (std::vector<std::string>{"runtime", "runtime/java-modern"}));
}

TEST_F(RuntimeDownload, WithoutAKnownDigestNothingIsFetchedOrTouched) {
  env_.set(kModernRuntimeDigestVariable, std::nullopt);
  write_file(folder() / "keep.txt", "x");
  Status done = download_java_runtime(folder(), true, client());
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error().short_text().find(kModernRuntimeDigestVariable), std::string::npos);
  EXPECT_EQ(requests_.load(), 0);
  EXPECT_TRUE(fs::exists(folder() / "keep.txt"));
}

TEST_F(RuntimeDownload, AnAddressOfUnknownKindIsRefusedBeforeTheDownload) {
  env_.set(game::kModernRuntimeUrlVariable, server_.url("/jre.tar.gz?v=2"));
  Status done = download_java_runtime(folder(), true, client());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(requests_.load(), 0);
}

TEST_F(RuntimeDownload, TheRuntimeIsDownloadedOnlyWhenItsExecutableIsMissing) {
  auto resolved = resolve_java_runtime(game_dir_.path(), "1.20.1", "", client(), false);
  ASSERT_TRUE(resolved.ok()) << resolved.error().full_text();
  EXPECT_EQ(*resolved, java().string());
  EXPECT_EQ(requests_.load(), 1);

  resolved = resolve_java_runtime(game_dir_.path(), "1.21", "", client(), false);
  ASSERT_TRUE(resolved.ok());
  EXPECT_EQ(requests_.load(), 1);

  // A folder that lost its executable is downloaded afresh.
  fs::remove(java());
  ASSERT_TRUE(resolve_java_runtime(game_dir_.path(), "1.20.1", "", client(), false).ok());
  EXPECT_EQ(requests_.load(), 2);
  EXPECT_TRUE(fs::exists(java()));
}

TEST_F(RuntimeDownload, TheCustomJavaSwitchTakesOnlyTheExactOne) {
  write_file(java(), "present");  // the launcher's runtime needs no download
  struct Case {
    std::optional<std::string> switch_value;
    std::string java_path;
    bool custom;
  };
  const std::vector<Case> cases = {
      {"1", "/opt/jdk/bin/java", true},           {"1", "  ", false},
      {"1 ", "/opt/jdk/bin/java", false},         {"true", "/opt/jdk/bin/java", false},
      {std::nullopt, "/opt/jdk/bin/java", false},
  };
  for (const auto& c : cases) {
    env_.set(kCustomJavaVariable, c.switch_value);
    auto resolved = resolve_java_runtime(game_dir_.path(), "1.20.1", c.java_path, client(), false);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(*resolved, c.custom ? c.java_path : java().string()) << c.java_path;
  }
  EXPECT_EQ(requests_.load(), 0);
}

// An archive that breaks off after bin/java was unpacked must not leave a runtime that
// the next launch takes as complete because its executable is there.
TEST(RuntimeUnpack, ABrokenOffUnpackLeavesNoExecutable) {
  launcher::testing::TempDir work;
  write_file(work / "jdk/bin/java", "#!/bin/sh\n");
  std::mt19937 noise(7);
  std::string modules(512 * 1024, '\0');
  for (char& c : modules) c = static_cast<char>(noise());
  write_file(work / "jdk/lib/modules", modules);
  const fs::path tarball = work / "jre.tar.gz";
  const std::string command = "tar -czf '" + tarball.string() + "' -C '" + work.path().string() +
                              "' jdk/bin/java jdk/lib/modules";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string archive = launcher::testing::read_file(tarball);
  archive.resize(archive.size() / 2);  // the gzip stream ends inside lib/modules

  launcher::testing::LocalHttpServer server;
  server.server().Get("/jre.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive, "application/gzip");
  });
  server.start();
  EnvGuard env;
  env.set(game::kModernRuntimeUrlVariable, server.url("/jre.tar.gz"));
  env.set(kModernRuntimeDigestVariable, sha256_hex(archive));
  launcher::testing::TempDir game_dir;
  auto client = platform::HttpClient::create({std::string(shell::kUserAgent)}).value();
  const fs::path folder = runtime_folder(game_dir.path(), true);

  EXPECT_FALSE(download_java_runtime(folder, true, *client).ok());
  EXPECT_FALSE(fs::exists(runtime_executable(folder, false)));
}

}  // namespace
}  // namespace launcher::flows
