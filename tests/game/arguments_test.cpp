#include "game/arguments.h"

#include <gtest/gtest.h>

namespace launcher::game {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

TEST(ExpandArguments, AppliesRulesAndTakesValues) {
  const PlaceholderMap map = {{"name", "Steve"}, {"dir", "/games/My World"}};
  const json features = {{"has_custom_resolution", false}};
  const json array = json::parse(R"([
    "--username", "${name}",
    {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": "-XstartOnFirstThread"},
    {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "--win"},
    {"value": ["--gameDir", 7, "${dir}"]},
    {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
     "value": ["--width", "854"]},
    {"rules": [{"action": "allow", "features": {"is_demo_user": false}}], "value": "--full"},
    {"rules": "not an array", "value": "--taken"},
    {"value": 5},
    {"rules": []},
    42, true, null, ["nested"],
    "--plain with spaces"
  ])");
  EXPECT_EQ(expand_arguments(array, map, &features, platform::HostFacts::windows_x86_64()),
            (Args{"--username", "Steve", "--win", "--gameDir", "/games/My World", "--full",
                  "--taken", "--plain with spaces"}));
  EXPECT_TRUE(expand_arguments(json::object(), map, nullptr, platform::current_host()).empty());
}

TEST(SubstitutePlaceholders, OneScanLeftToRight) {
  const PlaceholderMap map = {
      {"a", "${b}"}, {"b", "B"}, {"self", "${self}"}, {"path", "C:\\x y"}, {"", "empty"}};
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"no placeholders", "no placeholders"},
      {"${b}${b}-${b}", "BB-B"},
      // Inserted values are never scanned again, whatever the map's order.
      {"${a}", "${b}"},
      {"${self}", "${self}"},
      {"${unknown} stays", "${unknown} stays"},
      {"${B}", "${B}"},
      {"${a${b}", "${aB"},
      {"$${b}}", "$B}"},
      {"${b", "${b"},
      {"${}", "empty"},
      {"-Dp=${path}", "-Dp=C:\\x y"},
  };
  UnknownPlaceholders unknown;
  for (const Case& c : cases)
    EXPECT_EQ(substitute_placeholders(c.text, map, &unknown), c.expected) << c.text;
  EXPECT_EQ(substitute_placeholders("${b}", {}), "${b}");
  // What stayed, by name; "a${b" is no name, its "${b}" was filled.
  EXPECT_EQ(unknown, (UnknownPlaceholders{"B", "unknown"}));
}

TEST(LegacyArguments, SplitsBeforeSubstituting) {
  const PlaceholderMap map = {{"auth_player_name", "Big Steve"},
                              {"game_directory", "/home/a b/game"}};
  EXPECT_EQ(
      legacy_arguments("  --username ${auth_player_name}\t--gameDir  ${game_directory} ", map),
      (Args{"--username", "Big Steve", "--gameDir", "/home/a b/game"}));
  EXPECT_TRUE(legacy_arguments(" \n ", map).empty());
}

TEST(SetOrReplacePair, TouchesOnlyTheFirstFlag) {
  struct Case {
    const char* name;
    Args args;
    const char* flag;
    const char* value;
    Args expected;
  } cases[] = {
      {"empty list", {}, "--uuid", "u", {"--uuid", "u"}},
      {"flag last", {"--a", "--uuid"}, "--uuid", "u", {"--a", "--uuid", "u"}},
      {"value replaced", {"--uuid", "old", "--b"}, "--uuid", "u", {"--uuid", "u", "--b"}},
      {"first of two",
       {"--uuid", "1", "--uuid", "2"},
       "--uuid",
       "u",
       {"--uuid", "u", "--uuid", "2"}},
      {"empty value", {"--uuid", "old"}, "--uuid", "", {"--uuid", "old"}},
      {"empty flag", {"x"}, "", "u", {"x"}},
      {"exact match only", {"--UUID", "old"}, "--uuid", "u", {"--UUID", "old", "--uuid", "u"}},
  };
  for (Case& c : cases) {
    set_or_replace_pair(c.args, c.flag, c.value);
    EXPECT_EQ(c.args, c.expected) << c.name;
  }
}

TEST(StripMemoryFlags, RemovesHeapOptionsOnly) {
  EXPECT_EQ(strip_memory_flags({"-Xmx2G", "-Xms", "-Xmx", "-Xm", "-X", "-xmx2G", "-XMS1G",
                                "-Dx=-Xmx1G", "-Xss1M", "-Xms512M", "cp"}),
            (Args{"-Xm", "-X", "-xmx2G", "-XMS1G", "-Dx=-Xmx1G", "-Xss1M", "cp"}));
}

}  // namespace
}  // namespace launcher::game
