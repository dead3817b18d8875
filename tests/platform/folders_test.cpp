#include "platform/folders.h"

#include <gtest/gtest.h>

#include "platform/env_guard.h"

namespace launcher::platform {
namespace {

using testing::EnvGuard;
using Path = std::optional<std::filesystem::path>;

struct FolderCase {
  const char* label;
  std::optional<std::string> home;
  std::optional<std::string> xdg_data;
  std::optional<std::string> xdg_config;
  Path data;
  Path config;
};

TEST(UserFolders, FollowTheEnvironment) {
  const FolderCase cases[] = {
      {"defaults under home", "/home/ann", std::nullopt, std::nullopt, "/home/ann/.local/share",
       "/home/ann/.config"},
      {"XDG folders win", "/home/ann", "/data/ann", "/conf/ann", "/data/ann", "/conf/ann"},
      {"empty XDG values are ignored", "/home/ann", "", "", "/home/ann/.local/share",
       "/home/ann/.config"},
      {"relative XDG values are ignored", "/home/ann", "rel/data", "rel/conf",
       "/home/ann/.local/share", "/home/ann/.config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EnvGuard env;
    env.set("HOME", c.home);
    env.set("XDG_DATA_HOME", c.xdg_data);
    env.set("XDG_CONFIG_HOME", c.xdg_config);
    UserFolders folders = system_user_folders();
    EXPECT_EQ(folders.home, Path(*c.home));
    EXPECT_EQ(folders.data, c.data);
    EXPECT_EQ(folders.config, c.config);
  }
}

TEST(UserFolders, HomeFallsBackToThePasswordDatabase) {
  EnvGuard env;
  env.set("HOME", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  UserFolders folders = system_user_folders();
  // The test user has an entry with an absolute home folder.
  ASSERT_TRUE(folders.home.has_value());
  EXPECT_TRUE(folders.home->is_absolute());
  EXPECT_EQ(folders.data, *folders.home / ".local" / "share");
}

TEST(UserFolders, OverrideReplacesTheAnswerAndNests) {
  const UserFolders before = user_folders();
  {
    ScopedUserFolders outer(UserFolders{std::nullopt, "/h", std::nullopt});
    EXPECT_EQ(user_folders().data, std::nullopt);
    EXPECT_EQ(user_folders().home, Path("/h"));
    {
      ScopedUserFolders inner(UserFolders{"/d", std::nullopt, "/c"});
      EXPECT_EQ(user_folders().data, Path("/d"));
      EXPECT_EQ(user_folders().home, std::nullopt);
    }
    EXPECT_EQ(user_folders().home, Path("/h"));
  }
  EXPECT_EQ(user_folders().data, before.data);
  EXPECT_EQ(user_folders().home, before.home);
}

}  // namespace
}  // namespace launcher::platform
