// The download stage: every finished file moves the progress, and the first failing file
// stops the others before the stage answers.
#include "flows/download_stage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "flow_fixture.h"
#include "stand_in_service.h"
#include "sync/side_files.h"

namespace launcher::flows {
namespace {

namespace fs = std::filesystem;
using launcher::testing::TempDir;
using testing::planned_file;
using testing::progress_payloads;

class DownloadStage : public ::testing::Test {
 protected:
  Result<StageResult> run(std::vector<sync::PlannedFile> files) {
    StepLimits limits;
    limits.pause_unit = std::chrono::milliseconds(10);
    return download_planned_files("stage", std::move(files), launcher.state()->client,
                                  launcher.handle(), 32, 94, limits);
  }

  shell::testing::HeadlessShell launcher;
  testing::StandInService service;
  TempDir root;
};

TEST_F(DownloadStage, EveryFinishedFileMovesTheProgressFrom32To94) {
  EXPECT_TRUE(run({}).ok());
  EXPECT_TRUE(progress_payloads(launcher.backend()).empty());

  std::vector<sync::PlannedFile> files;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "f" + std::to_string(i);
    service.serve_file(name, "content " + name);
    files.push_back(planned_file(root.path(), "mods/" + name, service.url("/files/" + name),
                                 "content " + name));
  }
  auto result = run(files);
  ASSERT_TRUE(result.ok()) << result.error().full_text();
  EXPECT_EQ(result->downloaded, 10u);
  EXPECT_EQ(result->not_downloaded, 0u);
  EXPECT_EQ(result->outcomes.size(), 10u);
  std::vector<int> percents;
  for (const auto& payload : progress_payloads(launcher.backend())) {
    EXPECT_EQ(payload["stage"], "install");
    percents.push_back(payload["percent"]);
  }
  EXPECT_EQ(percents, (std::vector<int>{38, 44, 50, 56, 63, 69, 75, 81, 87, 94}));

  // The same files again: proven by their hashes, nothing is fetched.
  const int before = service.file_requests();
  auto again = run(files);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->not_downloaded, 10u);
  EXPECT_EQ(service.file_requests(), before);
}

TEST_F(DownloadStage, TheFirstFailingFileStopsTheOthersBeforeTheStageAnswers) {
  // Four transfers that send a little and then nothing, and one file that always fails.
  std::atomic<bool> stop{false};  // these outlive the server, whose handlers use them
  std::atomic<int> slow_requests{0};
  launcher::testing::LocalHttpServer slow;
  slow.server().Get(R"(/slow/(\d+))", [&](const httplib::Request&, httplib::Response& res) {
    ++slow_requests;
    res.set_content_provider(1 << 20, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) return sink.write("xxxx", 4);
                               while (!stop)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               return false;
                             });
  });
  slow.server().set_keep_alive_timeout(1);
  slow.start();

  std::vector<sync::PlannedFile> files;
  for (int i = 0; i < 4; ++i)
    files.push_back(planned_file(root.path(), "big/" + std::to_string(i),
                                 slow.url("/slow/" + std::to_string(i)), "x"));
  service.serve_file("bad.jar", "content");
  service.fail_next("bad.jar", 3, 500);
  files.push_back(
      planned_file(root.path(), "mods/bad.jar", service.url("/files/bad.jar"), "content"));

  const auto started = std::chrono::steady_clock::now();
  auto result = run(files);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(slow_requests, 4);
  stop = true;
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().short_text().find("mods/bad.jar"), std::string::npos)
      << result.error().short_text();
  EXPECT_LT(elapsed, std::chrono::seconds(5));  // the stalled transfers did not run on
  for (int i = 0; i < 4; ++i) {
    const fs::path target = root / ("big/" + std::to_string(i));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(
        sync::testing::side_files_in(target.parent_path()).empty());  // the steps ended first
  }
}

}  // namespace
}  // namespace launcher::flows
