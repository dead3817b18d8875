#include "sync/glob.h"

#include <gtest/gtest.h>

namespace launcher::sync {
namespace {

TEST(Glob, Grammar) {
  struct Case {
    const char* pattern;
    const char* path;
    bool want;
  };
  const Case cases[] = {
      {"mods", "mods", true},
      {"mods", "mods/a.jar", false},
      {"mods/**", "mods/a/b.jar", true},
      {"mods/**", "modsx/a.jar", false},
      {"mods/**", "mods", false},
      {"mods/*.jar", "mods/a.jar", true},
      {"mods/*.jar", "mods/sub/a.jar", true},  // "*" crosses "/"
      {"mods/*.jar", "mods/a.zip", false},
      {"*.jar", "a/b/c.jar", true},
      {"?", "a", true},
      {"?", "/", true},
      {"?", "ab", false},
      {"a?c", "a\u00e9c", true},  // one character, two bytes
      {"**", "anything/at/all", true},
      {"**/x.cfg", "x.cfg", true},
      {"**/x.cfg", "config/deep/x.cfg", true},
      {"**/x.cfg", "config/ax.cfg", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      // Not a whole component: a plain "*".
      {"mods/**.jar", "mods/a.jar", true},
      {"mods/**.jar", "mods/sub/a.jar", true},
      {"mods/**.jar", "mods/a.zip", false},
      {"a**/b", "a/b", true},
      {"a**/b", "ax/y/b", true},
      {"a**/b", "b", false},
      {"[abc].txt", "b.txt", true},
      {"[abc].txt", "d.txt", false},
      {"[a-c]x", "cx", true},
      {"[!a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"[\u0430-\u044f]", "\u0436", true},
      {"{mods,config}/**", "config/a.cfg", true},
      {"{mods,config}/**", "saves/a", false},
      {"a{,b}c", "ac", true},
      {"a{,b}c", "abc", true},
      {"{a,{b,c}}", "c", true},
      {"{[,]x,y}", ",x", true},
      {"Mods/*", "mods/a.jar", false},  // case matters
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    auto p = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(p.ok()) << c.pattern << ": " << p.error().full_text();
    EXPECT_EQ(p->matches(c.path), c.want) << c.pattern << " vs " << c.path;
  }
}

TEST(Glob, BadPatternsAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"[", "незакрытый класс символов"},      {"mods/[a-", "незакрытый класс символов"},
      {"{a,b", "незакрытый список вариантов"}, {"a}b", "без парной"},
      {"[z-a]", "в обратном порядке"},
  };
  for (const auto& [pattern, part] : cases) {
    auto set = compile_glob_set({"ok/**", pattern});
    ASSERT_FALSE(set.ok()) << pattern;
    EXPECT_NE(set.error().message().find(pattern), std::string::npos) << set.error().message();
    EXPECT_NE(set.error().full_text().find(part), std::string::npos) << set.error().full_text();
  }
}

TEST(Glob, SetOfNothingMatchesNothing) {
  auto set = compile_glob_set({});
  ASSERT_TRUE(set.ok());
  EXPECT_FALSE(set->has_value());
  EXPECT_FALSE(set_matches(*set, "x"));

  auto two = compile_glob_set({"a", "b/**"});
  ASSERT_TRUE(two.ok());
  EXPECT_TRUE(set_matches(*two, "a"));
  EXPECT_TRUE(set_matches(*two, "b/c"));
  EXPECT_FALSE(set_matches(*two, "c"));
}

}  // namespace
}  // namespace launcher::sync
