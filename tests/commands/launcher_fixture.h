// The launcher's start-up with its real command handler on the headless backend, for tests
// that call commands as the page would.
#pragma once

#include "commands/commands.h"
#include "shell/headless_shell.h"

namespace launcher::commands::testing {

class HeadlessLauncher : public shell::testing::HeadlessShell {
 public:
  HeadlessLauncher() : HeadlessShell(app_invoke_entry) {}
};

}  // namespace launcher::commands::testing
