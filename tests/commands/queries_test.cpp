// The progress and folder commands, through the real handler.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "commands/progress_queries.h"
#include "shell/progress.h"

namespace launcher::commands {
namespace {

using desktop::Answer;
using testing::CommandFixture;

using ProgressQueries = CommandFixture;

// Events go in through emit_progress, not through a command, so this also shows that the emitter
// and the commands share one store.
TEST_F(ProgressQueries, TheLastEventStaysUntilCleared) {
  EXPECT_EQ(call("get_last_progress"), Answer::null());
  EXPECT_EQ(call("clear_last_progress"), Answer::null());  // nothing stored

  shell::emit_progress(handle(), new_progress_event("install", 40, "Files"));
  ProgressEvent second = new_progress_event("launch", 90, "Starting");
  // Filling the detail makes the comparison below cover that field as well.
  second.detail = "java";
  shell::emit_progress(handle(), second);
  // Only the newer event is expected: the one at 90 has replaced the one at 40, and there is no
  // queue.
  const Answer stored = Answer::value(to_json_compact(second));
  EXPECT_EQ(call("get_last_progress"), stored);
  EXPECT_EQ(call("get_last_progress"), stored);  // not consumed

  EXPECT_EQ(call("clear_last_progress"), Answer::null());
  EXPECT_EQ(call("get_last_progress"), Answer::null());
  // Clearing empties the store without closing it, so a later event is kept again.
  shell::emit_progress(handle(), second);
  EXPECT_EQ(call("get_last_progress"), stored);
}

// An event is stored before the poisoning, so a null answer could not be explained by an empty
// store. The second read shows that the failed clear did not heal the lock.
TEST_F(ProgressQueries, APoisonedStoreAnswersTheLockErrorEveryTime) {
  shell::emit_progress(handle(), new_progress_event("install", 10, "x"));
  testing::poison(*state().last_progress);
  const Answer error = Answer::error(std::string(kProgressLockErrorText));
  EXPECT_EQ(call("get_last_progress"), error);
  EXPECT_EQ(call("clear_last_progress"), error);
  EXPECT_EQ(call("get_last_progress"), error);
}

using FolderPicker = CommandFixture;

TEST_F(FolderPicker, AnswersTheChoiceOrNullAndPassesTheStartFolderAsGiven) {
  backend().script_folder_answer("/home/ann/Games dir");
  // The blanks around the folder must reach the dialog untrimmed, and the choice comes back as a
  // JSON string, hence the inner quotes.
  EXPECT_EQ(call("pick_directory", {{"initial", "  /home/ann "}}),
            Answer::value("\"/home/ann/Games dir\""));
  backend().script_folder_answer(std::nullopt);
  EXPECT_EQ(call("pick_directory"), Answer::null());
  EXPECT_EQ(call("pick_directory", {{"initial", nullptr}}), Answer::null());  // unscripted
  // A missing argument and an explicit null are recorded alike, as no start folder.
  EXPECT_EQ(backend().folder_requests(),
            (std::vector<std::optional<std::string>>{"  /home/ann ", std::nullopt, std::nullopt}));

  Answer unfit = call("pick_directory", {{"initial", 7}});
  EXPECT_FALSE(unfit.ok);
  EXPECT_NE(unfit.text.find("initial"), std::string::npos) << unfit.text;
  // Still three requests: the unfit argument was refused before a dialog was asked for.
  EXPECT_EQ(backend().folder_requests().size(), 3u);
}

}  // namespace
}  // namespace launcher::commands
