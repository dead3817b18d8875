#include "platform/env_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

using launcher::testing::TempDir;
using launcher::testing::write_file;

TEST(EnvFile, ParsesTheSupportedForms) {
  auto parsed = parse_env_text(
      "# comment\n"
      "\n"
      "PLAIN=  value with spaces   # trailing comment\n"
      "export EXPORTED=1\n"
      "HASH=a#b\n"
      "SINGLE=' kept \\n as is '\n"
      "DOUBLE=\"line\\nnext \\\"q\\\" \\$x\"\n"
      "MULTI=\"one\ntwo\"\r\n"
      "EMPTY=\n"
      "dotted.name_2 = x\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().full_text();
  EnvAssignments want = {{"PLAIN", "value with spaces"},
                         {"EXPORTED", "1"},
                         {"HASH", "a#b"},
                         {"SINGLE", " kept \\n as is "},
                         {"DOUBLE", "line\nnext \"q\" $x"},
                         {"MULTI", "one\ntwo"},
                         {"EMPTY", ""},
                         {"dotted.name_2", "x"}};
  EXPECT_EQ(*parsed, want);
}

TEST(EnvFile, MalformedLinesAreErrorsNamingTheLine) {
  struct Case {
    const char* text;
    const char* line;
  };
  for (const Case& c : {Case{"OK=1\nNOEQUALS\n", "line 2"}, Case{"1ABC=x", "line 1"},
                        Case{"A=\"open", "line 1"}, Case{"A='open", "line 1"},
                        Case{"A=\"x\" tail", "line 1"}, Case{"A=1\n\nB C=2", "line 3"}}) {
    auto parsed = parse_env_text(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error().full_text().find(c.line), std::string::npos)
        << c.text << " -> " << parsed.error().full_text();
  }
}

TEST(EnvFile, LoadingNeverReplacesASetVariable) {
  TempDir dir;
  write_file(dir / ".env", "ENVTEST_SET=from file\nENVTEST_NEW=new\nENVTEST_BAD=fixed\n");
  ::setenv("ENVTEST_SET", "from process", 1);
  ::setenv("ENVTEST_BAD", "\xff\xfe", 1);  // not UTF-8: counts as unset
  ::unsetenv("ENVTEST_NEW");
  auto set = load_env_file(dir / ".env");
  ASSERT_TRUE(set.ok()) << set.error().full_text();
  EXPECT_EQ(*set, (std::vector<std::string>{"ENVTEST_NEW", "ENVTEST_BAD"}));
  EXPECT_STREQ(std::getenv("ENVTEST_SET"), "from process");
  EXPECT_STREQ(std::getenv("ENVTEST_NEW"), "new");
  EXPECT_STREQ(std::getenv("ENVTEST_BAD"), "fixed");

  // A malformed file applies nothing; a missing one is an error naming it.
  write_file(dir / "bad.env", "ENVTEST_PARTIAL=1\nbroken line\n");
  ::unsetenv("ENVTEST_PARTIAL");
  EXPECT_FALSE(load_env_file(dir / "bad.env").ok());
  EXPECT_EQ(std::getenv("ENVTEST_PARTIAL"), nullptr);
  auto missing = load_env_file(dir / "missing.env");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().full_text().find("missing.env"), std::string::npos);
  for (const char* n : {"ENVTEST_SET", "ENVTEST_NEW", "ENVTEST_BAD"}) ::unsetenv(n);
}

// The file decides where the password is sent: another local user must not be able to
// plant or change it (a ".env" in a shared folder such as /tmp).
TEST(EnvFile, AFileThatAnotherUserControlsIsRefused) {
  TempDir dir;
  ::unsetenv("ENVTEST_PLANTED");
  const auto file = dir / ".env";
  write_file(file, "ENVTEST_PLANTED=https://elsewhere.invalid\n");

  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  auto writable = load_env_file(file);
  EXPECT_FALSE(writable.ok());
  EXPECT_EQ(std::getenv("ENVTEST_PLANTED"), nullptr);

  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  if (::geteuid() == 0) {  // only root can give a file away
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(load_env_file(file).ok());
    EXPECT_EQ(std::getenv("ENVTEST_PLANTED"), nullptr);
    ASSERT_EQ(::chown(file.c_str(), ::geteuid(), ::getegid()), 0);
  }

  const auto fifo = dir / "fifo.env";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(load_env_file(fifo).ok());  // refused at once, not waited on

  auto own = load_env_file(file);
  ASSERT_TRUE(own.ok()) << own.error().full_text();
  EXPECT_STREQ(std::getenv("ENVTEST_PLANTED"), "https://elsewhere.invalid");
  ::unsetenv("ENVTEST_PLANTED");
}

TEST(EnvFile, TheDefaultFileIsFoundUpwardsFromTheCurrentDirectory) {
  TempDir dir;
  write_file(dir / ".env", "ENVTEST_DEFAULT=up\n");
  std::filesystem::create_directories(dir / "a/b");
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir / "a/b");
  ::unsetenv("ENVTEST_DEFAULT");
  auto loaded = load_default_env_file();
  std::filesystem::current_path(before);
  ASSERT_TRUE(loaded.ok()) << loaded.error().full_text();
  EXPECT_STREQ(std::getenv("ENVTEST_DEFAULT"), "up");
  ::unsetenv("ENVTEST_DEFAULT");
}

TEST(EnvFile, ExecutablePathIsThisProgram) {
  auto self = executable_path();
  ASSERT_TRUE(self.ok());
  EXPECT_EQ(self->filename(), "platform_tests");
}

}  // namespace
}  // namespace launcher::platform
