// Opening a web link in the player's own browser, through the system's link opener.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace launcher::commands {

// A program with the arguments that come before the item it is given.
struct ProgramCommand {
  std::string program;
  std::vector<std::string> args;
};

// Answered for anything that is not an http or https link.
inline constexpr std::string_view kNotAWebLinkText = "Ссылка не http/https.";

// The desktop's standard opener, which hands the link to the default browser.
ProgramCommand system_link_opener();

// Trims the text; accepts it only when it begins with "https://" or "http://" (lower
// case), then starts `opener` with the trimmed link as its last argument, without waiting.
// The error is the refusal text or the system's reason the opener could not start.
Status open_url(std::string url, const ProgramCommand& opener = system_link_opener());

}  // namespace launcher::commands
