/*
 * Picks the sign-in pair for a launch, trying the request first and the saved file second, and
 * logs which source was used.
 */
#include "account/launch_credentials.h"

#include "core/text.h"
#include "records/data_store.h"
#include "shell/log.h"

namespace launcher::account {

// Sizes are UTF-8 bytes: 22 Cyrillic letters and 4 spaces make 48. A text that changes length
// stops the build.
static_assert(kRequestCredentialsUsedText.size() == 46 && kNothingSavedText.size() == 48 &&
              kSavedIncompleteText.size() == 50 && kNoCredentialsError.size() == 83 &&
              kCredentialsIncompleteError.size() == 102);

Result<LaunchCredentials> resolve_credentials(const LaunchRequest& request) {
  // A request with a name but no password is ignored whole, even if the saved pair belongs to
  // another player.
  if (!is_blank(request.login) && !is_blank(request.password)) {
    shell::log_text(kRequestCredentialsUsedText);
    return LaunchCredentials{request.login, request.password};
  }
  auto saved = load_credentials_file(kCredentialsFileName);
  if (!saved.ok()) return Error(saved.error().player_text());
  if (!*saved) {
    shell::log_text(kNothingSavedText);
    return Error(std::string(kNoCredentialsError));
  }
  if (is_blank((*saved)->login) || is_blank((*saved)->password)) {
    shell::log_text(kSavedIncompleteText);
    return Error(std::string(kCredentialsIncompleteError));
  }
  shell::log_line(std::string(kSavedUsedPrefix) + (*saved)->login);
  return LaunchCredentials{std::move((*saved)->login), std::move((*saved)->password)};
}

}  // namespace launcher::account
