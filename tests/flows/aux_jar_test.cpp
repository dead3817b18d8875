// The auxiliary jar: reused when present, downloaded only into a cleared folder, and
// written only when its digest is the configured one.
#include "flows/aux_jar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "flows/auxiliary_jars.h"
#include "stand_in_service.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace launcher::flows {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::sha256_hex;
using launcher::testing::TempDir;
using launcher::testing::write_file;

class AuxJar : public ::testing::Test {
 protected:
  fs::path folder() const { return root.path() / kAuxJarFolderName; }
  fs::path jar() const { return folder() / kAuxJarFileName; }
  Result<fs::path> ensure(const std::string& path, const std::string& digest) {
    return ensure_aux_jar(root.path(), *client, {AuxJarSource{service.url(path), digest}});
  }

  testing::StandInService service;
  TempDir root;
  std::shared_ptr<platform::HttpClient> client = *platform::HttpClient::create({"TestAgent/1.0"});
};

TEST_F(AuxJar, APresentJarIsAnsweredWithoutARequestOrACleanUp) {
  write_file(jar(), "current");
  write_file(folder() / "authlib-injector-1.0.jar", "older");
  auto answer = ensure("/aux.jar", sha256_hex("other"));
  ASSERT_TRUE(answer.ok()) << answer.error().full_text();
  EXPECT_EQ(*answer, jar());
  EXPECT_EQ(service.requests("/aux.jar"), 0);
  EXPECT_TRUE(fs::exists(folder() / "authlib-injector-1.0.jar"));
}

TEST_F(AuxJar, OlderVersionsGoBeforeTheDownloadOtherFilesStay) {
  service.set_jar("jar bytes");
  write_file(folder() / "authlib-injector-1.0.jar", "older");
  write_file(folder() / "other.jar", "unrelated");
  write_file(folder() / "authlib-injector-1.0.JAR", "other ending");
  // The digest is compared without regard to letter case.
  std::string digest = sha256_hex("jar bytes");
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto answer = ensure("/aux.jar", digest);
  ASSERT_TRUE(answer.ok()) << answer.error().full_text();
  EXPECT_EQ(read_file(jar()), "jar bytes");
  EXPECT_FALSE(fs::exists(folder() / "authlib-injector-1.0.jar"));
  EXPECT_TRUE(fs::exists(folder() / "other.jar"));
  EXPECT_TRUE(fs::exists(folder() / "authlib-injector-1.0.JAR"));
}

TEST_F(AuxJar, NothingIsWrittenWithoutTheRightDigest) {
  struct Case {
    const char* name;
    const char* path;
    std::string digest;
    int requests;
    const char* says;
  };
  service.set_jar("");
  const Case cases[] = {
      {"empty body with another digest", "/aux.jar", sha256_hex("jar bytes"), 1, "SHA-256"},
      {"no digest configured", "/aux.jar", "", 0, "SHA-256"},
      {"not found", "/missing.jar", sha256_hex("jar bytes"), 0,
       "Не удалось скачать вспомогательный модуль"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = service.requests("/aux.jar");
    auto answer = ensure(c.path, c.digest);
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().short_text().find(c.says), std::string::npos)
        << answer.error().short_text();
    if (c.requests > 0 || c.digest.empty()) {
      EXPECT_NE(answer.error().short_text().find(service.url(c.path)), std::string::npos);
    }
    EXPECT_EQ(service.requests("/aux.jar") - before, c.requests);
    EXPECT_FALSE(fs::exists(jar()));
    EXPECT_TRUE(fs::is_empty(folder()));
  }
}

TEST_F(AuxJar, ASourceWithoutADigestStopsBeforeTheCleanUp) {
  service.set_jar("jar bytes");
  write_file(folder() / "authlib-injector-1.0.jar", "older");
  auto answer = ensure("/aux.jar", " ");
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().short_text().find("SHA-256"), std::string::npos);
  EXPECT_NE(answer.error().short_text().find(service.url("/aux.jar")), std::string::npos);
  EXPECT_EQ(service.requests("/aux.jar"), 0);
  EXPECT_EQ(read_file(folder() / "authlib-injector-1.0.jar"), "older");
}

// An install and a launch may both find the jar missing at once; both must end with the
// one verified jar in place.
TEST(AuxJarTogether, TwoRunsAtOnceBothEndWithTheVerifiedJar) {
  const std::string head(64 * 1024, 'a');
  const std::string tail(64 * 1024, 'b');
  std::atomic<int> arrived{0};
  launcher::testing::LocalHttpServer server;
  server.server().Get("/slow.jar", [&](const httplib::Request&, httplib::Response& res) {
    ++arrived;
    res.set_chunked_content_provider(
        "application/java-archive", [&](size_t offset, httplib::DataSink& sink) {
          if (offset == 0) return sink.write(head.data(), head.size());
          // Let the other run start before this one ends.
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
          while (arrived < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          sink.write(tail.data(), tail.size());
          sink.done();
          return true;
        });
  });
  server.start();
  TempDir root;
  auto client = *platform::HttpClient::create({"TestAgent/1.0"});
  const std::vector<AuxJarSource> sources{
      AuxJarSource{server.url("/slow.jar"), sha256_hex(head + tail)}};

  Result<fs::path> first = Error("not run");
  Result<fs::path> second = Error("not run");
  std::thread other([&] { second = ensure_aux_jar(root.path(), *client, sources); });
  first = ensure_aux_jar(root.path(), *client, sources);
  other.join();

  ASSERT_TRUE(first.ok()) << first.error().full_text();
  ASSERT_TRUE(second.ok()) << second.error().full_text();
  const fs::path jar = root.path() / kAuxJarFolderName / kAuxJarFileName;
  EXPECT_EQ(read_file(jar), head + tail);
}

}  // namespace
}  // namespace launcher::flows
