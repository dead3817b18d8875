// The news and server-list commands.
#pragma once

#include <string>

#include "core/error.h"
#include "desktop/app.h"

namespace launcher::commands {

Result<std::string> fetch_news_command(const desktop::CommandRequest& request);
// Server statuses come from the status service named by the environment, else the built-in one.
Result<std::string> fetch_servers_command(const desktop::CommandRequest& request);

}  // namespace launcher::commands
