#include "records/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/folders.h"

namespace launcher {
namespace {

// Points the application-data folder at a fixed place for one test.
class SettingsTest : public ::testing::Test {
 protected:
  platform::ScopedUserFolders folders_{platform::UserFolders{"/data", std::nullopt, std::nullopt}};
};

Settings per_key_defaults() {
  Settings s;
  s.language = "ru";
  s.game_directory = "/data/.plovark";
  s.java_path = "javaw.exe";
  s.ram_mb = 4096;
  s.theme = "plovark-dark";
  return s;
}

TEST_F(SettingsTest, PrettyAndCompactText) {
  const Settings s = default_settings();
  EXPECT_EQ(to_json_pretty(s),
            "{\n"
            "  \"language\": \"ru\",\n"
            "  \"gameDirectory\": \"/data/.plovark\",\n"
            "  \"javaPath\": \"javaw.exe\",\n"
            "  \"ramMb\": 4096,\n"
            "  \"autoRam\": true,\n"
            "  \"theme\": \"plovark-dark\",\n"
            "  \"hideLauncherWhileInGame\": true,\n"
            "  \"closeToTray\": false,\n"
            "  \"javaConsoleOnLaunch\": false\n"
            "}");
  EXPECT_EQ(to_json_compact(s),
            R"({"language":"ru","gameDirectory":"/data/.plovark","javaPath":"javaw.exe",)"
            R"("ramMb":4096,"autoRam":true,"theme":"plovark-dark","hideLauncherWhileInGame":true,)"
            R"("closeToTray":false,"javaConsoleOnLaunch":false})");
  auto back = from_json_text<Settings>(to_json_pretty(s));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, s);
}

TEST_F(SettingsTest, EmptyFormsReadAsPerKeyDefaultsUnlikeTheMissingFile) {
  for (const char* text : {"{}", "[]", " [ ] ", R"({"frontEndOnly":{"x":1}})"}) {
    SCOPED_TRACE(text);
    auto s = from_json_text<Settings>(text);
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(*s, per_key_defaults());
  }
  Settings missing = per_key_defaults();
  missing.auto_ram = true;
  missing.hide_launcher_while_in_game = true;
  EXPECT_EQ(default_settings(), missing);
}

TEST_F(SettingsTest, ArrayFormTakesUpToNineElements) {
  auto en = from_json_value<Settings>(nlohmann::json::parse(R"(["en"])"));
  ASSERT_TRUE(en.ok());
  Settings expected = per_key_defaults();
  expected.language = "en";
  EXPECT_EQ(*en, expected);

  const std::string ten = R"(["en","/g","java",1,true,"t",true,true,true,false])";
  auto text = from_json_text<Settings>(ten);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().code(), JsonReadError::TrailingCharacters);
  auto value = from_json_value<Settings>(nlohmann::json::parse(ten));
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().code(), JsonReadError::InvalidLength);
  EXPECT_EQ(value.error().message(), "invalid length 10, expected Settings with 9 elements");
}

TEST_F(SettingsTest, RefusedValues) {
  const struct {
    const char* text;
    JsonReadError kind;
  } cases[] = {
      {"null", JsonReadError::InvalidType},
      {R"({"ramMb":8192.0})", JsonReadError::InvalidType},
      {R"({"ramMb":"8192"})", JsonReadError::InvalidType},
      {R"({"ramMb":-1})", JsonReadError::InvalidValue},
      {R"({"theme":null})", JsonReadError::InvalidType},
      {R"({"autoRam":1})", JsonReadError::InvalidType},
      {R"({"language":"en","language":"ru"})", JsonReadError::DuplicateField},
      {R"({"language":"en")", JsonReadError::EndOfInput},
  };
  for (const auto& c : cases) {
    auto s = from_json_text<Settings>(c.text);
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.error().code(), c.kind) << c.text << ": " << s.error().message();
  }
}

TEST(SettingsFolderTest, GameDirectoryIsComputedAtReadTime) {
  {
    platform::ScopedUserFolders none(platform::UserFolders{std::nullopt, "/home/u", std::nullopt});
    EXPECT_EQ(default_game_directory(), ".plovark");
    EXPECT_EQ(from_json_text<Settings>("{}")->game_directory, ".plovark");
    EXPECT_EQ(default_settings().game_directory, ".plovark");
  }
  platform::ScopedUserFolders data(
      platform::UserFolders{"/home/u/.local/share", std::nullopt, std::nullopt});
  EXPECT_EQ(from_json_text<Settings>("{}")->game_directory, "/home/u/.local/share/.plovark");
  EXPECT_EQ(game_directory_under(std::filesystem::path("/x\xFFy")), "/x\xEF\xBF\xBDy/.plovark");
}

}  // namespace
}  // namespace launcher
