#include "game/version_folders.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;

TEST(FolderSegment, CleansNames) {
  struct Case {
    const char* name;
    const char* segment;
  } cases[] = {
      {"   ", "default"},
      {"", "default"},
      {"M\xC3\xB3j Serwer!", "M_j_Serwer_"},
      {"  Alpha-1.20_x  ", "Alpha-1.20_x"},
      {"a  //  b", "a_b"},
      {"a__b", "a_b"},
      // Dots alone would name the common folder or its parent.
      {".", "_"},
      {"..", "_"},
      {" ... ", "_"},
      {"..a", "..a"},
  };
  for (const Case& c : cases) EXPECT_EQ(folder_segment(c.name), c.segment) << c.name;
}

TEST(VersionFolders, TwoLayoutsShareTheSegment) {
  ProfileFields profile{.name = "Mój Serwer!"};
  fs::path game("/games/root");
  EXPECT_EQ(version_dir_in_root(game, profile), game / "profiles" / "servers" / "M_j_Serwer_");
  EXPECT_EQ(version_dir_in_alt_root(game, profile), game / "instances" / "servers" / "M_j_Serwer_");
  EXPECT_NE(version_dir_in_root(game, profile), version_dir_in_alt_root(game, profile));
}

TEST(BuildRelativePath, RemovesTheBuildUrlPath) {
  ProfileFields with_build{.name = "s", .build_url = "https://cdn.example/builds/s1/"};
  ProfileFields without{.name = "s"};
  ProfileFields bad_url{.name = "s", .build_url = "not a url"};
  struct Case {
    const ProfileFields* profile;
    const char* path;
    const char* expected;
  } cases[] = {
      {&with_build, "/builds/s1/mods/a.jar", "mods/a.jar"},
      {&with_build, "builds/s10/a.jar", "builds/s10/a.jar"},
      {&with_build, "builds/s1/", ""},
      {&with_build, "builds/s1", "builds/s1"},
      {&with_build, "Builds/s1/a.jar", "Builds/s1/a.jar"},
      {&without, "//mods/a.jar ", "mods/a.jar"},
      {&bad_url, "builds/s1/a.jar", "builds/s1/a.jar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_relative_path(*c.profile, c.path), c.expected) << c.path;
  }
}

TEST(RemovePathIfExists, RemovesTreesAndIgnoresMissing) {
  testing::TempDir dir;
  testing::write_file(dir / "tree/a/b.txt", "x");
  ASSERT_TRUE(remove_path_if_exists(dir / "tree").ok());
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_TRUE(remove_path_if_exists(dir / "missing").ok());
  EXPECT_TRUE(fs::exists(dir.path()));
}

}  // namespace
}  // namespace launcher::game
