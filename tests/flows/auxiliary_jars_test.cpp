#include "flows/auxiliary_jars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "shell/shell_fixture.h"
#include "support/temp_dir.h"

namespace launcher::flows {
namespace {

namespace fs = std::filesystem;
using launcher::testing::TempDir;
using launcher::testing::write_file;
using shell::testing::names_in;

TEST(FindAuxJar, PresentFileOrFolderCountsMissingDoesNot) {
  TempDir base;
  EXPECT_FALSE(find_aux_jar(base.path()));
  fs::path jar = base / kAuxJarFolderName / kAuxJarFileName;
  fs::create_directories(jar);  // a folder of that name counts as present
  EXPECT_EQ(find_aux_jar(base.path()), jar);
  fs::remove(jar);
  fs::create_symlink(base / "nowhere", jar);  // dangling link: absent
  EXPECT_FALSE(find_aux_jar(base.path()));
  fs::remove(jar);
  write_file(jar, "jar");
  EXPECT_EQ(find_aux_jar(base.path()), jar);
}

TEST(RemoveStaleJars, RemovesOnlyOtherVersionsOfTheFamily) {
  TempDir base;
  fs::path folder = base / kAuxJarFolderName;
  const std::string prefix(kAuxJarNamePrefix);
  const std::set<std::string> kept = {
      std::string(kAuxJarFileName),
      prefix + "-1.0.JAR",    // capital ending
      "other-1.0.jar",        // another name
      "short.jar",            // shorter than the prefix
      prefix + "-notes.txt",  // not a jar
      prefix.substr(0, 10) + ".jar",
      prefix + "-\xff.jar",  // not valid UTF-8
  };
  const std::set<std::string> stale = {prefix + ".jar", prefix + "-1.1.jar", prefix + "-0.9.jar"};
  for (const auto& name : kept) write_file(folder / name, "x");
  for (const auto& name : stale) write_file(folder / name, "old");
  write_file(folder / "sub" / (prefix + "-0.1.jar"), "nested stays");

  ASSERT_TRUE(remove_stale_jars(folder).ok());
  std::set<std::string> want = kept;
  want.insert("sub");
  EXPECT_EQ(names_in(folder), want);
  EXPECT_TRUE(fs::exists(folder / "sub" / (prefix + "-0.1.jar")));
}

TEST(RemoveStaleJars, MissingFolderIsNothingToClear) {
  TempDir base;
  EXPECT_TRUE(remove_stale_jars(base / "missing").ok());
  EXPECT_FALSE(fs::exists(base / "missing"));
}

TEST(RemoveStaleJars, ListingAndRemovalErrorsNameThePath) {
  TempDir base;
  fs::path file = base / "plain-file";
  write_file(file, "not a folder");
  Status listing = remove_stale_jars(file);
  ASSERT_FALSE(listing.ok());
  EXPECT_NE(listing.error().short_text().find(file.string()), std::string::npos)
      << listing.error().short_text();

  // A folder of the family's name is removed as a file, which fails.
  fs::path folder = base / kAuxJarFolderName;
  fs::path odd = folder / (std::string(kAuxJarNamePrefix) + "-dir.jar");
  fs::create_directories(odd);
  Status removal = remove_stale_jars(folder);
  ASSERT_FALSE(removal.ok());
  EXPECT_NE(removal.error().short_text().find(odd.string()), std::string::npos)
      << removal.error().short_text();
  EXPECT_TRUE(fs::exists(odd));
}

}  // namespace
}  // namespace launcher::flows
