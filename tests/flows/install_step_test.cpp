// One planned file through the install step: what it does with a present file, its
// retries, and that a download never holds the body or trusts it before it is verified.
#include "flows/install_step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "allocation_tracker.h"
#include "flow_fixture.h"
#include "stand_in_service.h"
#include "sync/side_files.h"

namespace launcher::flows {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempDir;
using launcher::testing::write_file;
using testing::planned_file;
using testing::progress_messages_with;
using testing::StandInService;

// Short pauses so that three attempts take milliseconds.
StepLimits quick_limits() {
  StepLimits limits;
  limits.pause_unit = std::chrono::milliseconds(10);
  return limits;
}

class InstallStep : public ::testing::Test {
 protected:
  Result<sync::InstallOutcome> run(sync::PlannedFile file, StepLimits limits = quick_limits()) {
    return install_step_with_retries(std::move(file), launcher.handle(), *launcher.state()->client,
                                     40, limits);
  }

  shell::testing::HeadlessShell launcher;
  StandInService service;
  TempDir root;
};

TEST_F(InstallStep, AFailedAttemptIsRetriedWithAnEventNamingTheNextAttempt) {
  service.serve_file("a.jar", "content");
  service.fail_next("a.jar", 1, 500);
  auto outcome =
      run(planned_file(root.path(), "mods/a.jar", service.url("/files/a.jar"), "content"));
  ASSERT_TRUE(outcome.ok()) << outcome.error().full_text();
  EXPECT_EQ(outcome->kind, sync::OutcomeKind::Downloaded);
  EXPECT_TRUE(outcome->rate_text.has_value());
  EXPECT_EQ(read_file(root / "mods/a.jar"), "content");
  EXPECT_EQ(service.requests("/files/a.jar"), 2);
  auto retries = progress_messages_with(launcher.backend(), "попытка");
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_NE(retries[0].find("2 из 3: mods/a.jar"), std::string::npos);
  for (const auto& payload : testing::progress_payloads(launcher.backend()))
    EXPECT_EQ(payload["percent"], 40);
}

TEST_F(InstallStep, ThreeFailedAttemptsFailWithTheLastCause) {
  service.serve_file("a.jar", "content");
  service.fail_next("a.jar", 3, 503);
  auto file = planned_file(root.path(), "mods/a.jar", service.url("/files/a.jar"), "content");
  auto outcome = run(file);
  ASSERT_FALSE(outcome.ok());
  const std::string text = outcome.error().short_text();
  EXPECT_NE(text.find("mods/a.jar"), std::string::npos) << text;
  EXPECT_NE(text.find(file.url), std::string::npos) << text;
  EXPECT_NE(text.find("503"), std::string::npos) << text;
  EXPECT_EQ(service.requests("/files/a.jar"), 3);
  EXPECT_EQ(progress_messages_with(launcher.backend(), "попытка").size(), 2u);
  EXPECT_FALSE(fs::exists(root / "mods/a.jar"));
}

TEST_F(InstallStep, ABodyThatDoesNotMatchItsHashNeverReachesTheFile) {
  write_file(root / "mods/a.jar", "old content");
  service.serve_file("a.jar", "tampered");
  auto outcome =
      run(planned_file(root.path(), "mods/a.jar", service.url("/files/a.jar"), "new content"));
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().short_text().find("SHA-256"), std::string::npos)
      << outcome.error().short_text();
  EXPECT_EQ(service.requests("/files/a.jar"), 3);  // a mismatch is a failed attempt
  EXPECT_EQ(read_file(root / "mods/a.jar"), "old content");
  EXPECT_TRUE(sync::testing::side_files_in(root / "mods").empty());

  // Checked by SHA-1, the same: no file where there was none.
  auto by_sha1 = planned_file(root.path(), "libraries/b.jar", service.url("/files/a.jar"), "");
  by_sha1.expected_sha256.clear();
  by_sha1.expected_sha1 = launcher::testing::sha1_hex("the published bytes");
  auto refused = run(by_sha1);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().short_text().find("SHA-1"), std::string::npos)
      << refused.error().short_text();
  EXPECT_FALSE(fs::exists(root / "libraries/b.jar"));
  EXPECT_TRUE(sync::testing::side_files_in(root / "libraries").empty());
}

// What the step does with a file that is already there, by its plan.
TEST_F(InstallStep, APresentFileIsKeptAcceptedVerifiedOrFetchedByItsPlan) {
  struct Case {
    const char* name;
    const char* on_disk;
    bool install_once;
    bool no_hash;
    bool had_prior;
    bool prior_matches_disk;
    sync::OutcomeKind kind;
    bool rate;
    int requests;
    const char* after;
  };
  // on_disk null: no file there.
  const Case cases[] = {
      {"missing managed file", nullptr, false, false, false, false, sync::OutcomeKind::Downloaded,
       true, 1, "served"},
      {"missing install-once file", nullptr, true, false, false, false,
       sync::OutcomeKind::Downloaded, true, 1, "served"},
      // Other bytes of the same size: only the metadata is looked at.
      {"record matches size and time, content never read", "xxxxxx", false, false, true, true,
       sync::OutcomeKind::Unchanged, false, 0, "xxxxxx"},
      {"damaged install-once file", "damaged", true, false, false, false, sync::OutcomeKind::Kept,
       false, 0, "damaged"},
      {"managed file without a hash", "old", false, true, false, false,
       sync::OutcomeKind::Downloaded, true, 1, "served"},
      {"hash matches, no record", "served", false, false, false, false, sync::OutcomeKind::Verified,
       true, 0, "served"},
      {"hash matches, recorded earlier", "served", false, false, true, false,
       sync::OutcomeKind::Unchanged, true, 0, "served"},
      {"record matches size and time", "served", false, false, true, true,
       sync::OutcomeKind::Unchanged, false, 0, "served"},
      {"hash differs", "changed by hand", false, false, true, false, sync::OutcomeKind::Downloaded,
       true, 1, "served"},
  };
  int index = 0;
  // The same decisions for a file its document gives only a SHA-1 for.
  for (const bool by_sha1 : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (by_sha1 ? ", by SHA-1" : ""));
      const std::string name = "f" + std::to_string(index++) + ".cfg";
      service.serve_file(name, "served");
      auto file =
          planned_file(root.path(), "config/" + name, service.url("/files/" + name), "served");
      if (by_sha1) {
        file.expected_sha256.clear();
        file.expected_sha1 = launcher::testing::sha1_hex("served");
      }
      if (c.on_disk != nullptr) write_file(file.destination, c.on_disk);
      file.install_once = c.install_once;
      if (c.no_hash) {
        file.expected_sha256.clear();
        file.expected_sha1.clear();
      }
      if (c.had_prior) {
        const auto meta = platform::file_metadata(file.destination);
        file.had_prior = true;
        file.prior_sha256 = file.expected_sha256;
        file.prior_sha1 = file.expected_sha1;
        file.prior_size = meta.size;
        file.prior_modified_ms = *meta.modified_unix_ms + (c.prior_matches_disk ? 0 : 1);
      }
      auto outcome = run(file);
      ASSERT_TRUE(outcome.ok()) << outcome.error().full_text();
      EXPECT_EQ(outcome->kind, c.kind);
      EXPECT_EQ(outcome->from_record, c.had_prior && c.prior_matches_disk);
      EXPECT_EQ(outcome->rate_text.has_value(), c.rate);
      EXPECT_EQ(service.requests("/files/" + name), c.requests);
      EXPECT_EQ(read_file(file.destination), c.after);
    }
}

// A server that sends the head and part of the body, then nothing: the attempt ends at
// the chunk deadline, not at the attempt deadline.
TEST_F(InstallStep, AStalledBodyEndsAtTheChunkDeadline) {
  std::atomic<bool> released{false};  // outlives the server, whose handler reads it
  launcher::testing::LocalHttpServer stalling;
  stalling.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) return sink.write("0123456789", 10);
                               for (int i = 0; i < 100 && !released; ++i)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                               return false;
                             });
  });
  stalling.start();
  StepLimits limits = quick_limits();
  limits.attempts = 1;
  limits.download.chunk_deadline = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  auto outcome = run(planned_file(root.path(), "big.bin", stalling.url("/slow"), "x"), limits);
  released = true;
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().short_text().find("дольше 1 с"), std::string::npos)
      << outcome.error().short_text();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_FALSE(fs::exists(root / "big.bin"));
  EXPECT_TRUE(sync::testing::side_files_in(root.path()).empty());
}

// A Content-Length of 100 GB costs no more memory than a small body: the body goes to
// the side file as it arrives.
TEST_F(InstallStep, AHugeAnnouncedLengthAllocatesNothingLarge) {
  launcher::testing::LocalHttpServer huge;
  const std::string piece(1 << 20, 'x');
  huge.server().Get("/huge", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100ull << 30, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= 8 * piece.size()) return false;  // then hang up
                               return sink.write(piece.data(), piece.size());
                             });
  });
  huge.start();
  StepLimits limits = quick_limits();
  limits.attempts = 1;
  testing::start_allocation_tracking();
  auto outcome = run(planned_file(root.path(), "huge.bin", huge.url("/huge"), "x"), limits);
  const std::size_t largest = testing::stop_allocation_tracking();
  ASSERT_FALSE(outcome.ok());  // the body ended early
  EXPECT_LT(largest, std::size_t{4} << 20);
  EXPECT_FALSE(fs::exists(root / "huge.bin"));
  EXPECT_TRUE(sync::testing::side_files_in(root.path()).empty());
}

}  // namespace
}  // namespace launcher::flows
