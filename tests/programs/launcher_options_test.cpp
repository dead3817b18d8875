// The launcher's command line: the automation switch is off unless asked for, --help lists
// every option, and anything else is refused by name.
#include "programs/launcher_options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace launcher::programs {
namespace {

TEST(LauncherOptions, ReadsTheSwitchesAndRefusesOthers) {
  struct Case {
    std::vector<std::string_view> args;
    bool ok;
    bool help;
    bool automation;
  };
  const Case cases[] = {
      {{}, true, false, false},
      {{"--automation"}, true, false, true},
      {{"--help"}, true, true, false},
      {{"-h"}, true, true, false},
      {{"--automation", "--help"}, true, true, true},
      {{"--automation=1"}, false, false, false},
      {{"--Automation"}, false, false, false},
      {{"automation"}, false, false, false},
      {{"--automation", ""}, false, false, false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_launcher_options(c.args);
    ASSERT_EQ(parsed.ok(), c.ok) << (c.args.empty() ? "(none)" : c.args.back());
    if (!c.ok) {
      EXPECT_NE(parsed.error().short_text().find("\"" + std::string(c.args.back()) + "\""),
                std::string::npos)
          << parsed.error().short_text();
      continue;
    }
    EXPECT_EQ(parsed->help, c.help);
    EXPECT_EQ(parsed->automation, c.automation);
  }
}

TEST(LauncherOptions, UsageListsEveryOption) {
  const std::string usage = launcher_usage();
  for (const char* option : {"--automation", "--help"})
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << usage;
}

}  // namespace
}  // namespace launcher::programs
