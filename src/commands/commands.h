// The handler of the front end's 26 commands: the whole name is matched exactly; a direct
// command runs inside the handler call, a task command runs detached on the runtime.
// Every matched request is answered exactly once, also when its body throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "desktop/app.h"
#include "records/presence_update.h"

namespace launcher::commands {

// Argument keys; the front end uses the same texts.
inline constexpr std::string_view kRequestKey = "request";  // login, register, launch_profile
inline constexpr std::string_view kSettingsKey = "settings";
inline constexpr std::string_view kProfileKey = "profile";
inline constexpr std::string_view kSelectionKey = "selected";
inline constexpr std::string_view kGameDirectoryKey = "gameDirectory";
inline constexpr std::string_view kInitialFolderKey = "initial";
inline constexpr std::string_view kUrlKey = "url";
inline constexpr std::string_view kPresenceKey = kPresenceUpdateArgKey;
inline constexpr std::string_view kStateKey = "state";

// A text as a compact JSON string, the answer of a body that gives one (invalid UTF-8
// replaced).
std::string json_text(const std::string& text);

enum class CommandKind { Direct, Task };

// A body answers the compact JSON of its result, or an error whose outermost message the
// page receives.
using CommandBody = Result<std::string> (*)(const desktop::CommandRequest& request);

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  CommandBody body;
};

// The 26 commands, in the order of the command table.
const std::vector<CommandSpec>& app_commands();

// Runs one command by its kind: a direct one answers before this returns; a task one is
// moved into a detached task on the runtime, which answers when the body ends. An
// exception from the body is answered as an error.
void run_command(const CommandSpec& command, desktop::CommandRequest& request);

// True when the name is one of the commands (the request is then answered, now or by its
// task); false leaves the request, unanswered, to the framework.
bool invoke_app_command(desktop::CommandRequest& request);

// The command handler the programs hand to start-up.
bool app_invoke_entry(desktop::CommandRequest& request);

}  // namespace launcher::commands
