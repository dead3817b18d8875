#include "flows/flow_support.h"

#include <system_error>

namespace launcher::flows {

game::ProfileFields profile_fields(const ServerProfile& profile) {
  return game::ProfileFields{profile.name, profile.loader, profile.minecraft_version,
                             profile.build_url};
}

Status create_folder(const std::filesystem::path& folder, std::string_view what) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return with_error_context(status_from(ec), ErrorContext::FixedFileSystem,
                            std::string(what) + " " + path_display(folder));
}

std::string debug_form(const std::optional<std::string>& text) {
  return text ? "Some(\"" + *text + "\")" : std::string("None");
}

}  // namespace launcher::flows
