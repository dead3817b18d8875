// The page's texts for commands, argument keys, record keys, events and fixed answers
// (frontend/protocol.js, as embedded) against the launcher's own: a key renamed on either
// side fails here instead of in a player's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "account/account_client.h"
#include "account/session.h"
#include "commands/commands.h"
#include "context/app_config.h"
#include "context/embedded_assets.h"
#include "flows/install_flow.h"
#include "flows/launch_flow.h"
#include "flows/launch_task.h"
#include "records/account_session.h"
#include "records/assembly.h"
#include "records/launch_request.h"
#include "records/news_item.h"
#include "records/presence_update.h"
#include "records/progress_event.h"
#include "records/server_profile.h"
#include "records/settings.h"
#include "records/sign_in_requests.h"
#include "records/user_account.h"
#include "shell/log.h"
#include "shell/progress.h"

namespace launcher::commands {
namespace {

using json = nlohmann::json;

// The JSON block between the module's markers.
json page_protocol() {
  // Each early return gives a null value and a failed parse gives a discarded one. Neither is an
  // object, so the first test reports the loss once and the lookups below still work on it.
  const context::EmbeddedAssets assets = context::embedded_assets();
  const context::EmbeddedAsset* module = assets.find("/protocol.js");
  if (module == nullptr) return json();
  const std::string text(reinterpret_cast<const char*>(module->bytes.data()), module->bytes.size());
  const std::size_t begin = text.find("/* protocol:begin */");
  const std::size_t end = text.find("/* protocol:end */");
  // A missing marker or markers in the wrong order count as no block at all; the check also keeps
  // the subtraction below from wrapping round.
  if (begin == std::string::npos || end == std::string::npos || end < begin) return json();
  const std::string block = text.substr(begin, end - begin);
  // The block runs from the first opening brace to the last closing one, which leaves out the
  // script text around the JSON, such as an assignment before it or a semicolon after it.
  const std::size_t open = block.find('{');
  const std::size_t close = block.rfind('}');
  if (open == std::string::npos || close == std::string::npos) return json();
  // The last argument turns exceptions off, so malformed JSON comes back as a discarded value.
  return json::parse(block.substr(open, close - open + 1), nullptr, false);
}

// Parsed once, on first use, and kept until the program ends. The references that member and group
// hand out point into this table, so it must not be replaced or changed.
const json& protocol() {
  static const json table = page_protocol();
  return table;
}

// The wire texts of one group, sorted.
std::vector<std::string> texts_of(const json& group) {
  // Only the values count, not the page's names for them: {"a": "y", "b": "x"} gives x, y. A value
  // that is not a string becomes a marker text, so it causes a mismatch instead of an exception.
  // Duplicates are kept.
  std::vector<std::string> out;
  if (!group.is_object()) return out;
  for (const auto& [name, text] : group.items())
    out.push_back(text.is_string() ? text.get<std::string>() : "<not a text>");
  std::sort(out.begin(), out.end());
  return out;
}

// The tag selects the record's own table of fields, so the keys come from the same place as the
// native reading and writing. They are sorted to compare with texts_of.
template <typename T>
std::vector<std::string> record_keys() {
  std::vector<std::string> keys;
  for (const auto& field : record_spec(RecordTag<T>{}).fields()) keys.push_back(field->key());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// A member of a JSON object, or null (operator[] on a const value must not meet a missing key).
const json& member(const json& object, const std::string& key) {
  // Being static, this null can be returned by reference. It is also accepted as the object of a
  // further lookup, so chained calls such as member(group("records"), name) need no checks between
  // them.
  static const json none;
  if (!object.is_object()) return none;
  auto found = object.find(key);
  return found == object.end() ? none : *found;
}

const json& group(const std::string& name) {
  return member(protocol(), name);
}

// A missing or non-string entry yields a text that names its place, such as <missing args.url>, so
// the failed comparison says what is absent.
std::string text_at(const std::string& group_name, const std::string& name) {
  const json& text = member(group(group_name), name);
  return text.is_string() ? text.get<std::string>() : "<missing " + group_name + "." + name + ">";
}

// The list of groups is closed: a new group in the page's block fails here until it is added and,
// with it, a test that compares its contents.
TEST(FrontEndProtocol, IsReadableAndEveryGroupIsCheckedHere) {
  ASSERT_TRUE(protocol().is_object()) << "frontend/protocol.js lost its JSON block";
  std::set<std::string> groups;
  for (const auto& [name, value] : protocol().items()) groups.insert(name);
  EXPECT_EQ(groups, (std::set<std::string>{"commands", "args", "records", "restoreReply", "events",
                                           "answers", "stages", "windows", "defaults"}));
}

// Sorted lists rather than sets are compared, so a command text that appears twice on the page
// fails as well as one that is missing or unknown.
TEST(FrontEndProtocol, NamesExactlyTheCommandsOfTheTable) {
  std::vector<std::string> native;
  for (const CommandSpec& command : app_commands()) native.emplace_back(command.name);
  std::sort(native.begin(), native.end());
  EXPECT_EQ(texts_of(group("commands")), native);
}

TEST(FrontEndProtocol, ArgumentKeysAreTheHandlersKeys) {
  const std::map<std::string, std::string_view> native = {
      {"request", kRequestKey},
      {"settings", kSettingsKey},
      {"profile", kProfileKey},
      {"selection", kSelectionKey},
      {"gameDirectory", kGameDirectoryKey},
      {"initialFolder", kInitialFolderKey},
      {"url", kUrlKey},
      {"presence", kPresenceKey},
  };
  // Equal sizes plus a match for each native name mean the two sides are the same. Without the
  // size check, a ninth key on the page would go unnoticed, as the loop visits only the eight
  // listed here.
  EXPECT_EQ(group("args").size(), native.size());
  for (const auto& [name, text] : native) EXPECT_EQ(text_at("args", name), text) << name;
}

// The page's names for records must match the names here, while within a record only the key texts
// are compared. A field added to a native record therefore fails until the page lists its key.
TEST(FrontEndProtocol, RecordKeysAreTheRecordTables) {
  const std::map<std::string, std::vector<std::string>> native = {
      {"Settings", record_keys<Settings>()},
      {"LoginRequest", record_keys<LoginRequest>()},
      {"RegisterRequest", record_keys<RegisterRequest>()},
      {"SignInResult", record_keys<SignInResult>()},
      {"AccountSession", record_keys<AccountSession>()},
      {"UserAccount", record_keys<UserAccount>()},
      {"NewsItem", record_keys<NewsItem>()},
      {"ServerProfile", record_keys<ServerProfile>()},
      {"AssemblyListing", record_keys<AssemblyListing>()},
      {"AssemblyEntry", record_keys<AssemblyEntry>()},
      {"ProgressEvent", record_keys<ProgressEvent>()},
      {"LaunchRequest", record_keys<LaunchRequest>()},
      {"PresenceUpdate", record_keys<PresenceUpdate>()},
  };
  // Catches a record that the page describes but this map lacks; the loop below covers the
  // opposite case.
  EXPECT_EQ(group("records").size(), native.size());
  for (const auto& [name, keys] : native)
    EXPECT_EQ(texts_of(member(group("records"), name)), keys) << name;
}

TEST(FrontEndProtocol, EventsAnswersStagesWindowsAndDefaultsAreTheNativeTexts) {
  // The page's fallback language and theme are checked against the native defaults, so a changed
  // default has to be changed on both sides.
  const Settings defaults = default_settings();
  const std::vector<std::tuple<const char*, const char*, std::string>> cases = {
      {"restoreReply", "session", std::string(account::kRestoredSessionKey)},
      {"restoreReply", "account", std::string(account::kRestoredAccountKey)},
      {"events", "progress", std::string(shell::kProgressEventName)},
      {"events", "progressAlt", std::string(shell::kProgressEventAltName)},
      {"events", "gameRunning", std::string(shell::kGameRunningEventName)},
      {"events", "log", std::string(shell::kLogEventName)},
      {"answers", "twoFactorRequired", std::string(account::kTwoFactorMarker)},
      {"stages", "install", std::string(flows::kInstallStage)},
      {"stages", "ready", std::string(flows::kReadyStage)},
      {"stages", "auth", std::string(flows::kAuthStage)},
      {"stages", "launch", std::string(flows::kLaunchStage)},
      {"windows", "main", std::string(context::kMainWindowLabel)},
      {"windows", "console", std::string(context::kConsoleWindowLabel)},
      {"defaults", "language", defaults.language},
      {"defaults", "theme", defaults.theme},
  };
  // Counts how many texts of each group are checked, starting from zero on a group's first case.
  // For events this reaches 4, so a fifth event on the page fails the size comparison below even
  // though the four known ones match.
  std::map<std::string, std::size_t> per_group;
  for (const auto& [group_name, name, text] : cases) {
    EXPECT_EQ(text_at(group_name, name), text) << group_name << "." << name;
    ++per_group[group_name];
  }
  for (const auto& [name, count] : per_group)
    EXPECT_EQ(group(name).size(), count) << name << " holds a text this test does not check";
}

}  // namespace
}  // namespace launcher::commands
