#include "sync/policy.h"

#include <gtest/gtest.h>

namespace launcher::sync {
namespace {

TEST(FilePolicy, Words) {
  struct Case {
    std::optional<std::string> text;
    std::optional<FilePolicy> want;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"managed", FilePolicy::Managed},
      {" MANAGED\t", FilePolicy::Managed},
      {" Install-Once ", FilePolicy::InstallOnce},
      {"INSTALLONCE", FilePolicy::InstallOnce},
      {"install_once", FilePolicy::InstallOnce},
      {"Seed", FilePolicy::InstallOnce},
      {"install once", std::nullopt},
      {"Ignore", FilePolicy::Preserve},
      {"\u00A0preserve\u2003", FilePolicy::Preserve},
      {"keep", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_file_policy(c.text), c.want) << (c.text ? *c.text : "<none>");
  }
}

TEST(SyncPath, Normalise) {
  const std::pair<const char*, const char*> cases[] = {
      {" a\\b/./c//d ", "a/b/c/d"},
      {"/ a / b /", "a/b"},
      {"a/../b", "a/../b"},
      {"./", ""},
      {"", ""},
      {"\\\\server\\share\\x", "server/share/x"},
      {"Mods/A.jar", "Mods/A.jar"},
      {"a/\u3000b\u3000/c", "a/b/c"},
      // Paths that look normal but are not, next to ones that are.
      {".", ""},
      {"a/.", "a"},
      {"a//", "a"},
      {"a/.b/..c", "a/.b/..c"},
      {"a\tb", "a\tb"},
      {"a/ b", "a/b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_sync_path(in), want) << in;
}

TEST(SyncPath, SafeRelativeAccepts) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\mods\\x.jar", "mods/x.jar"},
      {"./a/./b.jar", "a/b.jar"},
      {"//mods//x.jar", "mods/x.jar"},
      {"config/.hidden", "config/.hidden"},
      {"mods/console.jar", "mods/console.jar"},
      {"mods/COM10.jar", "mods/COM10.jar"},
      {"shaders/my pack.zip", "shaders/my pack.zip"},
      {"\u0434\u0430\u043d\u043d\u044b\u0435/\u0444\u0430\u0439\u043b.txt",
       "\u0434\u0430\u043d\u043d\u044b\u0435/\u0444\u0430\u0439\u043b.txt"},
  };
  for (const auto& [in, want] : cases) {
    auto r = safe_relative_path(in);
    ASSERT_TRUE(r.ok()) << in << ": " << r.error().full_text();
    EXPECT_EQ(*r, want);
    // The in-place form, which keeps a normal path as it is, agrees.
    std::string path = in;
    ASSERT_TRUE(make_safe_relative_path(path).ok()) << in;
    EXPECT_EQ(path, want);
  }
}

// Every path a hostile document might use to get out of its folder, or to make a
// name that Windows would turn into something else.
TEST(SyncPath, SafeRelativeRefuses) {
  struct Case {
    const char* in;
    const char* message_part;
  };
  const Case cases[] = {
      {"a/../b", "выходит за пределы своей папки"},
      {"..", "выходит за пределы своей папки"},
      {"../x.jar", "выходит за пределы своей папки"},
      {"..\\..\\Windows\\system32\\x.dll", "выходит за пределы своей папки"},
      {"mods/ .. /x", "выходит за пределы своей папки"},
      {"C:/x", "указывает на диск"},
      {"C:x", "указывает на диск"},
      {"c:\\Users\\x", "указывает на диск"},
      {"\\\\?\\C:\\x", "Windows не может надёжно хранить"},
      {"mods/a:b.jar", "Windows не может надёжно хранить"},
      {"mods/NUL", "зарезервированное имя устройства"},
      {"con.txt", "зарезервированное имя устройства"},
      {"Lpt1.log", "зарезервированное имя устройства"},
      {"COM\xC2\xB9", "зарезервированное имя устройства"},
      {"mods/x.jar.", "точка или пробел в конце"},
      {"...", "точка или пробел в конце"},
      {"mods/a*b", "Windows не может надёжно хранить"},
      {"mods/a?b", "Windows не может надёжно хранить"},
      {"a|b", "Windows не может надёжно хранить"},
      {"a<b>", "Windows не может надёжно хранить"},
      {"a\"b", "Windows не может надёжно хранить"},
      {"a\x01"
       "b",
       "управляющий символ"},
      {"./.", "не указывает на файл"},
      {"", "не указывает на файл"},
      {" / ", "не указывает на файл"},
  };
  for (const Case& c : cases) {
    auto r = safe_relative_path(c.in);
    ASSERT_FALSE(r.ok()) << c.in << " gave " << *r;
    EXPECT_NE(r.error().message().find(c.message_part), std::string::npos)
        << c.in << ": " << r.error().message();
    std::string path = c.in;
    const Status in_place = make_safe_relative_path(path);
    ASSERT_FALSE(in_place.ok()) << c.in << " gave " << path;
    EXPECT_EQ(in_place.error().message(), r.error().message());
    EXPECT_EQ(path, c.in);
  }
}

TEST(SyncPath, RefusalNamesThePath) {
  auto r = safe_relative_path(" mods\\..\\..\\evil.jar ");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("mods/../../evil.jar"), std::string::npos);
}

TEST(Scope, Words) {
  EXPECT_EQ(scope_word(Scope::Game), "game");
  EXPECT_EQ(scope_word(Scope::Assembly), "assembly");
  EXPECT_EQ(parse_scope_word("game"), Scope::Game);
  EXPECT_EQ(parse_scope_word("Game"), std::nullopt);
  EXPECT_EQ(parse_scope_word(" assembly"), std::nullopt);
}

}  // namespace
}  // namespace launcher::sync
