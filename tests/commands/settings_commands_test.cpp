/*
 * Exercises loading and saving of settings through the real command handler, and the start-up path
 * that reads the same file. A save has to reach both the file and the current settings in the
 * launcher's state, so the tests compare the two after each kind of call. Refused input and
 * damaged files must leave the settings in memory as they were. The start-up test needs no
 * launcher: it points the data folder at a temporary directory and calls the file functions
 * directly.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "commands/launcher_fixture.h"
#include "records/data_store.h"

namespace launcher::commands {
namespace {

using desktop::Answer;
using testing::HeadlessLauncher;

TEST(SettingsCommands, LoadGivesTheDefaultsWithoutWritingAndSaveRoundTrips) {
  HeadlessLauncher launcher;
  auto settings_file = launcher.data_home() / kDataFolderName / kSettingsFileName;
  Answer loaded = launcher.call("load_settings");
  ASSERT_TRUE(loaded.ok) << loaded.text;
  EXPECT_EQ(loaded.text, to_json_compact(default_settings()));
  EXPECT_FALSE(std::filesystem::exists(settings_file));

  Settings mine = default_settings();
  // Zero and an empty path are edge values that must survive the round trip as given, not be
  // replaced by the defaults.
  mine.ram_mb = 0;
  mine.java_path = "";
  Answer saved = launcher.call("save_settings", {{"settings", to_json_value(mine)}});
  EXPECT_EQ(saved, Answer::null());
  EXPECT_TRUE(std::filesystem::exists(settings_file));
  EXPECT_EQ(*launcher.state()->current_settings->lock(), mine);
  EXPECT_EQ(launcher.call("load_settings"), Answer::value(to_json_compact(mine)));
}

// Quick successive saves run as tasks at once; they still apply in the order they arrived:
// the last one is what the file and the current settings hold.
TEST(SettingsCommands, QuickSuccessiveSavesApplyInTheirOrderOfArrival) {
  HeadlessLauncher launcher;
  constexpr std::uint32_t kSaves = 300;
  std::mutex mutex;
  std::condition_variable answered;
  std::uint32_t answers = 0;
  Settings settings = default_settings();
  for (std::uint32_t i = 1; i <= kSaves; ++i) {
    settings.ram_mb = i;
    // invoke() hands over the answer through a callback, so the loop can issue the next save
    // without waiting for the last. Each save carries its own number, 1 to 300, which makes the
    // winner recognisable.
    launcher.backend().invoke("main", "save_settings", {{"settings", to_json_value(settings)}},
                              [&](Answer answer) {
                                EXPECT_EQ(answer, Answer::null());
                                // Notifying while the mutex is held matters for lifetime: the
                                // waiting test cannot wake, return and destroy the condition
                                // variable until this callback has released the lock.
                                std::lock_guard lock(mutex);
                                ++answers;
                                answered.notify_all();
                              });
  }
  std::unique_lock lock(mutex);
  // The predicate also covers answers that arrived before the wait began; the time limit turns a
  // lost answer into a failure instead of a hang.
  ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(60), [&] { return answers == kSaves; }));
  EXPECT_EQ(launcher.state()->current_settings->lock()->ram_mb, kSaves);
  // Read from the file directly, because the settings in memory could be right while the last
  // write to disk was not.
  auto stored = load_settings_file(kSettingsFileName);
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ((*stored)->ram_mb, kSaves);
}

TEST(SettingsCommands, BadInputAndBadFilesAreAnsweredAndChangeNothing) {
  HeadlessLauncher launcher;
  Settings before = *launcher.state()->current_settings->lock();
  Answer unfit = launcher.call("save_settings", {{"settings", "not a record"}});
  EXPECT_FALSE(unfit.ok);
  EXPECT_NE(unfit.text.find("\"save_settings\""), std::string::npos) << unfit.text;
  EXPECT_NE(unfit.text.find("\"settings\""), std::string::npos) << unfit.text;
  // The refused save must not even create the file.
  EXPECT_FALSE(std::filesystem::exists(launcher.data_home() / kDataFolderName / kSettingsFileName));

  launcher::testing::write_file(launcher.data_home() / kDataFolderName / kSettingsFileName,
                                "{oops");
  Answer damaged = launcher.call("load_settings");
  EXPECT_FALSE(damaged.ok);
  // A failed load leaves the settings in memory alone; it does not fall back to the defaults in
  // their place.
  EXPECT_EQ(*launcher.state()->current_settings->lock(), before);
}

TEST(Startup, ADamagedSettingsFileStartsWithTheDefaultsAndIsKept) {
  launcher::testing::TempDir home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  auto file = home.path() / kDataFolderName / kSettingsFileName;
  launcher::testing::write_file(file, "[1, 2");
  // Start-up differs from the load_settings command here: unreadable content gives the defaults
  // where the command answers an error.
  EXPECT_EQ(shell::startup_settings(), default_settings());
  // The damaged text is still there byte for byte, so start-up did not overwrite it with the
  // defaults.
  EXPECT_EQ(launcher::testing::read_file(file), "[1, 2");

  Settings mine = default_settings();
  mine.language = "en";
  // An explicit save may replace the damaged file, and the next start-up then reads the saved
  // values.
  auto saved = save_settings_file(kSettingsFileName, mine);
  ASSERT_TRUE(saved.ok()) << saved.error().full_text();
  auto back = load_settings_file(kSettingsFileName);
  ASSERT_TRUE(back.ok()) << back.error().full_text() << launcher::testing::read_file(file);
  EXPECT_EQ(shell::startup_settings(), mine);
}

}  // namespace
}  // namespace launcher::commands
