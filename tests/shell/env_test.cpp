#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/endpoints.h"
#include "shell/env_files.h"
#include "support/temp_dir.h"

namespace launcher::shell {
namespace {

using launcher::testing::TempDir;
using launcher::testing::write_file;
namespace fs = std::filesystem;

std::vector<std::string> candidates_of(const fs::path& start) {
  std::vector<fs::path> list;
  add_env_candidates(list, start);
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.string());
  return out;
}

TEST(EnvFiles, EachRootOffersItsFolderAndAtMostFourParents) {
  using V = std::vector<std::string>;
  EXPECT_EQ(candidates_of("/"), V{"/.env"});
  EXPECT_EQ(candidates_of(""), V{".env"});
  EXPECT_EQ(candidates_of("a/b"), (V{"a/b/.env", "a/.env", ".env"}));
  EXPECT_EQ(candidates_of("/x/"), (V{"/x/.env", "/.env"}));
  EXPECT_EQ(candidates_of("/1/2/3/4/5/6"), (V{"/1/2/3/4/5/6/.env", "/1/2/3/4/5/.env",
                                              "/1/2/3/4/.env", "/1/2/3/.env", "/1/2/.env"}));
}

TEST(EnvFiles, NearerFilesAndTheProcessEnvironmentWin) {
  TempDir dir;
  fs::create_directories(dir / "top/mid/cwd");
  write_file(dir / "top/mid/cwd/.env", "ENVT_NEAR=cwd\n");
  write_file(dir / "top/mid/.env",
             "ENVT_NEAR=parent\nENVT_PARENT_ONLY=parent\nENVT_PROCESS=file\n");
  write_file(dir / "extra/.env", "ENVT_EXTRA=extra\nENVT_NEAR=extra\n");
  ::setenv("ENVT_PROCESS", "process", 1);
  ::setenv(std::string(kEnvDirVariable).c_str(), (dir / "extra").c_str(), 1);
  for (const char* n : {"ENVT_NEAR", "ENVT_PARENT_ONLY", "ENVT_EXTRA"}) ::unsetenv(n);

  auto before = fs::current_path();
  fs::current_path(dir / "top/mid/cwd");
  load_env_files();
  fs::current_path(before);

  EXPECT_STREQ(std::getenv("ENVT_NEAR"), "cwd");
  EXPECT_STREQ(std::getenv("ENVT_PARENT_ONLY"), "parent");
  EXPECT_STREQ(std::getenv("ENVT_PROCESS"), "process");
  EXPECT_STREQ(std::getenv("ENVT_EXTRA"), "extra");
  for (const char* n : {"ENVT_NEAR", "ENVT_PARENT_ONLY", "ENVT_EXTRA", "ENVT_PROCESS"})
    ::unsetenv(n);
  ::unsetenv(std::string(kEnvDirVariable).c_str());
}

TEST(Endpoints, VariablesAreTrimmedAndBlankOrBrokenOnesFallBack) {
  std::string builtin = endpoint_table().news_url;
  struct Case {
    const char* value;  // null: unset
    std::string want;
  };
  for (const Case& c :
       std::vector<Case>{{nullptr, builtin},
                         {"", builtin},
                         {" \t\n\u00a0", builtin},
                         {"\xff\xfe", builtin},
                         {"  http://127.0.0.1/news a \n", "http://127.0.0.1/news a"}}) {
    if (c.value) {
      ::setenv("NEWS_LIST_URL", c.value, 1);
    } else {
      ::unsetenv("NEWS_LIST_URL");
    }
    EXPECT_EQ(endpoint_table().news_url, c.want) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("NEWS_LIST_URL");
  EXPECT_EQ(endpoint_value("NOT_IN_TABLE", " fallback "), " fallback ");

  // The agent's address has the same built-in default the launch always used, and moves
  // with its variable like the service's own addresses.
  ::unsetenv("LAUNCHER_AGENT_URL");
  EXPECT_EQ(endpoint_table().agent_url, "https://api.plovark.ru/api/v1/yggdrasil");
  ::setenv("LAUNCHER_AGENT_URL", " http://127.0.0.1:8080/api/v1/yggdrasil\n", 1);
  EXPECT_EQ(endpoint_table().agent_url, "http://127.0.0.1:8080/api/v1/yggdrasil");
  ::unsetenv("LAUNCHER_AGENT_URL");
  EXPECT_EQ(builtin_default("NEWS_LIST"), std::nullopt);
  EXPECT_EQ(builtin_default("LAUNCHER_LOGIN_URLX"), std::nullopt);
}

TEST(Endpoints, PresenceAlwaysHasAClientIdAndOnlyOneBuiltInImage) {
  for (const char* name :
       {"DISCORD_CLIENT_ID", "DISCORD_DETAILS", "DISCORD_STATE", "DISCORD_LARGE_IMAGE_KEY",
        "DISCORD_LARGE_IMAGE_TEXT", "DISCORD_SMALL_IMAGE_KEY", "DISCORD_SMALL_IMAGE_TEXT"})
    ::unsetenv(name);
  game::PresenceSettings defaults = presence_settings_from_env();
  ASSERT_TRUE(defaults.client_id.has_value());
  EXPECT_EQ(defaults.client_id->size(), 19u);
  EXPECT_EQ(defaults.large_image, "logo");
  EXPECT_EQ(defaults.small_image, std::nullopt);
  EXPECT_EQ(defaults.details, std::nullopt);

  ::setenv("DISCORD_CLIENT_ID", "   ", 1);  // blank cannot remove the built-in id
  ::setenv("DISCORD_STATE", " In the menu ", 1);
  ::setenv("DISCORD_DETAILS", " ", 1);
  game::PresenceSettings set = presence_settings_from_env();
  EXPECT_EQ(set.client_id, defaults.client_id);
  EXPECT_EQ(set.state, "In the menu");
  EXPECT_EQ(set.details, std::nullopt);
  ::setenv("DISCORD_CLIENT_ID", "42", 1);
  EXPECT_EQ(presence_settings_from_env().client_id, "42");
  for (const char* name : {"DISCORD_CLIENT_ID", "DISCORD_STATE", "DISCORD_DETAILS"})
    ::unsetenv(name);
}

}  // namespace
}  // namespace launcher::shell
