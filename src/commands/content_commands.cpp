#include "commands/content_commands.h"

#include <vector>

#include "account/content.h"
#include "commands/commands.h"
#include "records/news_item.h"
#include "records/server_profile.h"
#include "shell/state.h"

namespace launcher::commands {

using shell::AppState;

Result<std::string> fetch_news_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(std::vector<NewsItem> news, account::fetch_news(*state));
  return to_json_compact(news);
}

Result<std::string> fetch_servers_command(const desktop::CommandRequest& request) {
  LAUNCHER_TRY_ASSIGN(auto state, request.state_arg<AppState>(kStateKey));
  LAUNCHER_TRY_ASSIGN(std::vector<ServerProfile> servers,
                      account::fetch_servers(*state, account::default_status_probe_options(),
                                             request.app().runtime()));
  return write_server_list(servers);
}

}  // namespace launcher::commands
