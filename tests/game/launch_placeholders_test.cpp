/*
 * Tests the values that fill a game's command line. Session data is read from a JSON document into
 * a placeholder record, with the signed-in name as a fallback, and that record is joined with the
 * install locations and host facts into a map of placeholder names to texts. The last test covers
 * the logging argument, which depends on both the version document and a file on disk. Names are
 * trimmed, blank or non-string members count as missing, and only a missing id or token is an
 * error.
 */
#include "game/launch_placeholders.h"

#include <gtest/gtest.h>

#include "game/launch_arguments.h"
#include "support/temp_dir.h"

namespace launcher::game {
namespace {

using nlohmann::json;

TEST(LaunchPlaceholders, ContainerAndTopLevelGiveTheSameRecord) {
  const json values = {{"name", " Steve "}, {"uuid", "  0f00  "}, {"accessToken", "tok"},
                       {"clientId", "cid"}, {"xuid", "x1"},       {"ignored", 1}};
  // Both names differ from the one in the document, so the result shows that a usable name there
  // wins over either fallback.
  const SessionFallback fallback{.session_login = "session-login", .login = "login"};
  // The same members are tried bare and then wrapped in a session object, and the record must not
  // depend on which form was used.
  for (const json& document : {values, json{{"session", values}}}) {
    auto result = launch_placeholders(document, fallback);
    ASSERT_TRUE(result.ok()) << document;
    EXPECT_EQ(result->player_name, "Steve");
    EXPECT_EQ(result->uuid, "0f00");
    EXPECT_EQ(result->access_token, "tok");
    EXPECT_EQ(result->client_id, "cid");
    EXPECT_EQ(result->xuid, "x1");
    EXPECT_EQ(result->user_type, "Mojang");
    EXPECT_EQ(result->version_type, "release");
  }
}

TEST(LaunchPlaceholders, FallbacksAndDefaults) {
  // Three kinds of unusable member: a blank name goes to the fallback, while a blank clientId and
  // a numeric xuid are replaced by their fixed defaults.
  const json document = {
      {"name", "   "}, {"uuid", "u"}, {"accessToken", "t"}, {"clientId", " "}, {"xuid", 5}};
  // session_login holds a value here, so login is not consulted. Only an absent session_login, as
  // in the next call, lets login through, and then without trimming.
  auto with_session = launch_placeholders(document, {.session_login = "", .login = "login"});
  ASSERT_TRUE(with_session.ok());
  EXPECT_EQ(with_session->player_name, "");  // the session's name, even when empty
  EXPECT_EQ(with_session->client_id, "clientId");
  EXPECT_EQ(with_session->xuid, "xuid");
  auto without_session = launch_placeholders(document, {.session_login = {}, .login = " login "});
  ASSERT_TRUE(without_session.ok());
  EXPECT_EQ(without_session->player_name, " login ");
}

TEST(LaunchPlaceholders, MissingIdOrTokenFails) {
  const SessionFallback fallback{.session_login = {}, .login = "l"};
  auto no_id = launch_placeholders(json{{"accessToken", "t"}}, fallback);
  auto no_token = launch_placeholders(json{{"uuid", "u"}, {"accessToken", " "}}, fallback);
  auto neither = launch_placeholders(json::object(), fallback);
  // A container that is no object hides the top-level members.
  auto bad_container =
      launch_placeholders(json{{"session", "x"}, {"uuid", "u"}, {"accessToken", "t"}}, fallback);
  auto not_object = launch_placeholders(json::array(), fallback);
  ASSERT_FALSE(no_id.ok());
  ASSERT_FALSE(no_token.ok());
  ASSERT_FALSE(neither.ok());
  ASSERT_FALSE(bad_container.ok());
  ASSERT_FALSE(not_object.ok());
  EXPECT_NE(no_id.error().short_text(), no_token.error().short_text());
  // With both values missing the id is reported, so it is checked before the token. The bad
  // container gives the same error although the id is present at the top level, which shows that
  // the top level was not searched.
  EXPECT_EQ(neither.error().short_text(), no_id.error().short_text());
  EXPECT_EQ(bad_container.error().short_text(), no_id.error().short_text());
}

TEST(LaunchArguments, PlaceholderMapUsesTheHostSeparator) {
  LaunchPlaceholders session{"Steve", "u", "t", "c", "x", "Mojang", "release"};
  LaunchLocations locations{.version_name = "1.20.1",
                            .instance_dir = "/inst",
                            .assets_dir = "/ver/assets",
                            .asset_index = "5",
                            .natives_dir = "/ver/natives",
                            .class_path = {"/a.jar", "/b.jar"},
                            .libraries_dir = "/ver/libraries"};
  PlaceholderMap windows =
      build_placeholder_map(session, locations, platform::HostFacts::windows_x86_64());
  // The exact count guards the set of names: adding or removing a placeholder means changing this
  // number as well.
  EXPECT_EQ(windows.size(), 24u);
  EXPECT_EQ(windows.at("classpath"), "/a.jar;/b.jar");
  // Loaders build their module path from these two; older documents pass no properties.
  EXPECT_EQ(windows.at("library_directory"), "/ver/libraries");
  EXPECT_EQ(windows.at("classpath_separator"), ";");
  EXPECT_EQ(windows.at("user_properties"), "{}");
  EXPECT_EQ(windows.at("quickPlayPath"), "/inst/quickPlay");
  EXPECT_EQ(windows.at("quickPlayRealms"), "");
  // Only the separator is changed and the system stays Windows, so the map must read the separator
  // from the host facts and not derive it from the system.
  platform::HostFacts colon = platform::HostFacts::windows_x86_64();
  colon.class_path_separator = ':';
  EXPECT_EQ(build_placeholder_map(session, locations, colon).at("classpath"), "/a.jar:/b.jar");
  EXPECT_EQ(build_placeholder_map(session, locations, colon).at("classpath_separator"), ":");

  json features = launch_features();
  EXPECT_EQ(features.size(), 6u);
  // Each feature must be present and switched off, so a rule that asks for one of them does not
  // match.
  for (const auto& value : features) EXPECT_EQ(value, false);
}

// The logging configuration's option names the installed file, and only one that is there.
TEST(LaunchArguments, LoggingArgumentOnlyWithItsFile) {
  testing::TempDir dir;
  const json document = json::parse(R"({"logging": {"client": {
    "argument": " -Dlog4j.configurationFile=${path} ${other} ",
    "file": {"id": "client-1.12.xml", "url": "https://h/log.xml"}}}})");
  // The document is complete, but the configuration file has not been written yet, so there is no
  // argument.
  EXPECT_EQ(logging_argument(document, dir.path()), std::nullopt);
  testing::write_file(dir / "assets/log_configs/client-1.12.xml", "<Configuration/>");
  // The known ${path} is replaced by the installed file's path, while ${other} stays in the text
  // and is recorded here. The spaces around the whole argument are dropped.
  UnknownPlaceholders unknown;
  EXPECT_EQ(logging_argument(document, dir.path(), &unknown),
            "-Dlog4j.configurationFile=" + (dir / "assets/log_configs/client-1.12.xml").string() +
                " ${other}");
  EXPECT_EQ(unknown, UnknownPlaceholders{"other"});

  // The file exists by now, so these results come from the documents alone: an absent argument, an
  // argument that is not a string, an absent client and a document that is not an object.
  for (const char* other : {R"({"logging": {"client": {"file": {"id": "client-1.12.xml"}}}})",
                            R"({"logging": {"client": {"argument": 5,
                                "file": {"id": "client-1.12.xml"}}}})",
                            R"({"logging": {}})", "[]"}) {
    EXPECT_EQ(logging_argument(json::parse(other), dir.path()), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace launcher::game
