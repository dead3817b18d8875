#include "commands/external_links.h"

#include "core/text.h"
#include "platform/process.h"

namespace launcher::commands {

static_assert(kNotAWebLinkText.size() == 29);

ProgramCommand system_link_opener() {
  return {"xdg-open", {}};
}

Status open_url(std::string url, const ProgramCommand& opener) {
  std::string link = trim_copy(url);
  url.clear();
  if (!link.starts_with("https://") && !link.starts_with("http://"))
    return Error(std::string(kNotAWebLinkText));
  std::vector<std::string> args = opener.args;
  args.push_back(std::move(link));
  return platform::start_detached(opener.program, args);
}

}  // namespace launcher::commands
