#include "programs/launcher_options.h"

#include <array>

namespace launcher::programs {

namespace {

struct Option {
  std::string_view name;
  std::string_view help;
  bool LauncherOptions::*flag;
};

constexpr std::array kOptions = {
    Option{"--automation",
           "let WebKitWebDriver drive the main window (for tests); the page's\n"
           "console then goes to standard output",
           &LauncherOptions::automation},
    Option{"--help", "show this help and exit", &LauncherOptions::help},
};

}  // namespace

Result<LauncherOptions> parse_launcher_options(std::span<const std::string_view> args) {
  LauncherOptions options;
  for (std::string_view arg : args) {
    const Option* found = nullptr;
    for (const Option& option : kOptions)
      if (arg == option.name || (arg == "-h" && option.flag == &LauncherOptions::help))
        found = &option;
    if (found == nullptr) return Error("unknown option \"" + std::string(arg) + "\"");
    options.*(found->flag) = true;
  }
  return options;
}

std::string launcher_usage() {
  constexpr std::size_t kColumn = 16;
  std::string text = "usage: launcher [options]\n";
  for (const Option& option : kOptions) {
    std::string line = "  " + std::string(option.name);
    line.resize(2 + kColumn, ' ');
    for (char c : option.help) {
      line += c;
      if (c == '\n') line.append(2 + kColumn, ' ');
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace launcher::programs
