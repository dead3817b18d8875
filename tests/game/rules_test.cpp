#include "game/rules.h"

#include <gtest/gtest.h>

namespace launcher::game {
namespace {

using nlohmann::json;
using platform::HostFacts;

HostFacts linux_host() {
  HostFacts host = HostFacts::windows_x86_64();
  host.os = platform::OsFamily::Linux;
  host.rule_os_name = "linux";
  return host;
}

TEST(RulesAllow, DecidesForWindowsX8664) {
  const HostFacts windows = HostFacts::windows_x86_64();
  const json features = {{"is_demo_user", false}, {"has_custom_resolution", true}};
  struct Case {
    const char* name;
    json rules;
    bool with_features;
    bool allowed;
  } cases[] = {
      {"empty list allows", json::array(), false, true},
      {"not an array counts as empty", json::object(), false, true},
      {"only rule forbids", json::parse(R"([{"action":"disallow"}])"), false, false},
      {"allow for another os: no rule applies",
       json::parse(R"([{"action":"allow","os":{"name":"osx"}}])"), false, false},
      {"allow then forbid windows",
       json::parse(R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])"), false,
       false},
      {"allow then forbid osx",
       json::parse(R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])"), false,
       true},
      {"os name is trimmed and lower-cased",
       json::parse(R"([{"action":"allow","os":{"name":"  WINDOWS "}}])"), false, true},
      {"other arch does not apply",
       json::parse(R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])"), false, false},
      {"arch is trimmed and lower-cased",
       json::parse(R"([{"action":"allow","os":{"arch":" X86_64"}}])"), false, true},
      {"os with only a version pattern applies",
       json::parse(R"([{"action":"allow","os":{"version":"^10\\."}}])"), false, true},
      {"os that is no object applies", json::parse(R"([{"action":"allow","os":"linux"}])"), false,
       true},
      {"os name that is no text counts as empty",
       json::parse(R"([{"action":"allow","os":{"name":5}}])"), false, true},
      {"wanted feature missing from the map",
       json::parse(R"([{"action":"allow","features":{"is_quick_play_realms":true}}])"), true,
       false},
      {"wanted feature without a map",
       json::parse(R"([{"action":"allow","features":{"has_custom_resolution":true}}])"), false,
       false},
      {"wanted feature on",
       json::parse(R"([{"action":"allow","features":{"has_custom_resolution":true}}])"), true,
       true},
      {"feature wanted off and missing",
       json::parse(R"([{"action":"allow","features":{"is_quick_play_realms":false}}])"), true,
       true},
      {"feature wanted off and false",
       json::parse(R"([{"action":"allow","features":{"is_demo_user":false}}])"), true, true},
      {"feature value that is no boolean means off",
       json::parse(R"([{"action":"allow","features":{"is_demo_user":"yes"}}])"), true, true},
      {"non-object elements are skipped", json::parse(R"([5,"allow",{"action":"allow"}])"), false,
       true},
      {"only non-object elements: nothing applies", json::parse(R"([5,"x"])"), false, false},
      {"empty rule object takes the default action", json::parse(R"([{}])"), false, true},
      {"action that is no text takes the default", json::parse(R"([{"action":1}])"), false, true},
      {"action compared exactly", json::parse(R"([{"action":"Allow"}])"), false, false},
      {"action not trimmed", json::parse(R"([{"action":" allow"}])"), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules_allow(c.rules, c.with_features ? &features : nullptr, windows), c.allowed)
        << c.name;
  }
}

TEST(RulesAllow, UsesTheHostsWords) {
  const json only_linux = json::parse(R"([{"action":"allow","os":{"name":"linux"}}])");
  const json not_windows =
      json::parse(R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])");
  EXPECT_FALSE(rules_allow(only_linux, nullptr, HostFacts::windows_x86_64()));
  EXPECT_TRUE(rules_allow(only_linux, nullptr, linux_host()));
  EXPECT_FALSE(rules_allow(not_windows, nullptr, HostFacts::windows_x86_64()));
  EXPECT_TRUE(rules_allow(not_windows, nullptr, linux_host()));
}

}  // namespace
}  // namespace launcher::game
