// The launcher program's command line. A normal start takes no options; the automation
// switch exists for the tests that drive the real window with WebKitWebDriver.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::programs {

struct LauncherOptions {
  bool help = false;
  // Let WebKitWebDriver drive the main window; never on unless asked for.
  bool automation = false;
};

// The options after the program name; an unknown one is an error naming it.
Result<LauncherOptions> parse_launcher_options(std::span<const std::string_view> args);

// The usage text that --help prints, listing every option.
std::string launcher_usage();

}  // namespace launcher::programs
