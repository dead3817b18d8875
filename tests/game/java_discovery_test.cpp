/*
 * Checks how a Java program is chosen: the executable name for a host, whether a game version
 * needs the modern runtime, where a runtime archive is downloaded from, and which version an
 * installed Java reports. The naming and parsing tests are plain tables of input and expected
 * result. The others touch the process environment, temporary shell scripts or the Java on PATH,
 * so they need a POSIX host with Java 17. ScopedEnv undoes the environment changes at the end of
 * each block, which keeps one case from leaking into the next.
 */
#include "game/java_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using platform::HostFacts;

// Only the system and the two launcher names differ from the Windows facts. The remaining fields
// keep their Windows values, so use this host only where those do not matter.
HostFacts linux_host() {
  HostFacts host = HostFacts::windows_x86_64();
  host.os = platform::OsFamily::Linux;
  host.java_executable = "java";
  host.java_console_executable = "java";
  return host;
}

TEST(JavaExecutableName, PrefersTheWindowlessLauncherOnWindows) {
  const HostFacts windows = HostFacts::windows_x86_64();
  // Only the last path component is judged, ignoring case and a trailing separator:
  // "C:\Java\bin\java.exe\" becomes "C:\Java\bin\javaw.exe". Other programs, such as run-java.cmd,
  // pass through unchanged. With console true a given path loses just its outer spaces, and a
  // blank one gives plain java.
  struct Case {
    const char* configured;
    bool console;
    const char* expected;
  } cases[] = {
      {"", true, "java"},
      {"   ", true, "java"},
      {"", false, "javaw.exe"},
      {"java", false, "javaw.exe"},
      {"JAVA.EXE", false, "javaw.exe"},
      {"  Java.Exe  ", false, "javaw.exe"},
      {"C:\\Program Files\\Java\\bin\\java.exe", false, "C:\\Program Files\\Java\\bin\\javaw.exe"},
      {"C:\\Java\\bin\\JAVA.EXE", false, "C:\\Java\\bin\\javaw.exe"},
      {"D:/jdk/bin/java", false, "D:/jdk/bin/javaw.exe"},
      {"C:\\Java\\bin\\java.exe\\", false, "C:\\Java\\bin\\javaw.exe"},
      {"C:java.exe", false, "C:javaw.exe"},
      {"C:\\Java\\bin\\javaw.exe", false, "C:\\Java\\bin\\javaw.exe"},
      {"C:\\Java\\bin\\javaw", false, "C:\\Java\\bin\\javaw"},
      {"C:\\Tools\\run-java.cmd", false, "C:\\Tools\\run-java.cmd"},
      {"C:\\Java\\bin\\..", false, "C:\\Java\\bin\\.."},
      {"C:\\Java\\bin\\java.exe", true, "C:\\Java\\bin\\java.exe"},
      {" C:\\Java\\bin\\javaw.exe ", true, "C:\\Java\\bin\\javaw.exe"},
      {"C:\\Джава\\bin\\java.exe", false, "C:\\Джава\\bin\\javaw.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(java_executable_name(c.configured, c.console, windows), c.expected)
        << '"' << c.configured << "\" console=" << c.console;
  }
}

TEST(JavaExecutableName, KeepsThePathWhereThereIsNoWindowlessLauncher) {
  const HostFacts host = linux_host();
  // A Java launcher name with .exe is swapped for java and its folder is kept, whatever the
  // console flag says. A javaw without the extension is taken as the user's own choice of file and
  // stays.
  struct Case {
    const char* configured;
    bool console;
    const char* expected;
  } cases[] = {
      {"", false, "java"},
      {"", true, "java"},
      {"/usr/lib/jvm/java-17/bin/java", false, "/usr/lib/jvm/java-17/bin/java"},
      {" /opt/jdk/bin/java ", true, "/opt/jdk/bin/java"},
      {"/opt/jdk/bin/javaw", false, "/opt/jdk/bin/javaw"},
      {"/opt/tools/run-java.sh", false, "/opt/tools/run-java.sh"},
      // The Windows names, the settings' default among them, mean this host's launcher.
      {"javaw.exe", false, "java"},
      {"javaw.exe", true, "java"},
      {" JAVA.EXE ", false, "java"},
      {"/opt/jdk/bin/javaw.exe", false, "/opt/jdk/bin/java"},
      {"/opt/jdk/bin/Java.exe", true, "/opt/jdk/bin/java"},
      {"/opt/jdk/bin/javaw.exe/", false, "/opt/jdk/bin/java"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(java_executable_name(c.configured, c.console, host), c.expected) << c.configured;
  }
}

TEST(NeedsModernRuntime, FollowsTheGameVersion) {
  // The boundary lies right after 1.16.5: that version is legacy and 1.16.6 is modern. A suffix
  // after a hyphen is ignored, and a third number that is unreadable or overflows leaves 1.16
  // legacy. An unreadable or overflowing first or second number means modern, so an id such as
  // 24w14a gets the modern runtime.
  struct Case {
    const char* id;
    bool modern;
  } cases[] = {
      {"1.16.5", false},
      {"1.12.2", false},
      {"1.7.10", false},
      {"1.16", false},
      {"1.8.9", false},
      {"1.16.6", true},
      {"1.17", true},
      {"1.18.2", true},
      {"1.20.1", true},
      {"1.21", true},
      {"0.30", false},
      {"2.0", true},
      {"26", true},
      {"", true},
      {"24w14a", true},
      {"1.16.5-forge-36.2.39", false},
      {"1.20.1-forge-47.2.0", true},
      {"1.12.2-OptiFine_HD_U_G5", false},
      {" 1 . 16 . 5 ", false},
      {"1.x.y", true},
      {"a.16.5", true},
      {"1.16.x", false},
      {"1.16.99999999999", false},
      {"1.99999999999", true},
      {"99999999999.1", true},
      {"1..5", true},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_modern_runtime(c.id), c.modern) << c.id;
}

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // The old value is copied at once because the pointer from getenv may stop being valid after the
  // setenv or unsetenv that follows. A null value removes the variable, which is not the same as
  // setting it to an empty string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that was absent before is removed again rather than left empty, since the code
  // under test can tell the two apart.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a later change.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Held as a bare pointer, so the name must outlive this object.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(RuntimeArchiveUrl, ModernHasADefaultLegacyDoesNot) {
  {
    ScopedEnv modern(kModernRuntimeUrlVariable, nullptr);
    ScopedEnv legacy(kLegacyRuntimeUrlVariable, nullptr);
    auto modern_url = runtime_archive_url(true);
    ASSERT_TRUE(modern_url.ok());
    EXPECT_EQ(*modern_url, default_modern_runtime_url());
    auto legacy_url = runtime_archive_url(false);
    ASSERT_FALSE(legacy_url.ok());
    // With no default to fall back on, the error has to name the variable that the user can set.
    EXPECT_NE(legacy_url.error().short_text().find(kLegacyRuntimeUrlVariable), std::string::npos);
  }
  {
    ScopedEnv modern(kModernRuntimeUrlVariable, "http://127.0.0.1:1/jre21.zip");
    // The outer spaces are expected back unchanged: a set value is not trimmed.
    ScopedEnv legacy(kLegacyRuntimeUrlVariable, " http://127.0.0.1:1/jre8.tar.gz ");
    EXPECT_EQ(runtime_archive_url(true).value_or(""), "http://127.0.0.1:1/jre21.zip");
    EXPECT_EQ(runtime_archive_url(false).value_or(""), " http://127.0.0.1:1/jre8.tar.gz ");
  }
  {
    ScopedEnv modern(kModernRuntimeUrlVariable, "");
    ScopedEnv legacy(kLegacyRuntimeUrlVariable, "");
    // The fallback "x" differs from the expected value, so a failed lookup cannot pass for a
    // success.
    EXPECT_EQ(runtime_archive_url(true).value_or("x"), "");
    EXPECT_EQ(runtime_archive_url(false).value_or("x"), "");
  }
  {
    // The byte 0xFF cannot occur in UTF-8, so such a value is treated like an absent one: the
    // modern address falls back to its default and the legacy one fails.
    ScopedEnv modern(kModernRuntimeUrlVariable, "http://127.0.0.1/\xff.zip");
    ScopedEnv legacy(kLegacyRuntimeUrlVariable, "http://127.0.0.1/\xff.zip");
    EXPECT_EQ(runtime_archive_url(true).value_or(""), default_modern_runtime_url());
    EXPECT_FALSE(runtime_archive_url(false).ok());
  }
}

TEST(RuntimeArchiveUrl, DefaultFitsTheHost) {
  EXPECT_TRUE(default_modern_runtime_url(HostFacts::windows_x86_64()).ends_with(".zip"));
  EXPECT_TRUE(default_modern_runtime_url(linux_host()).ends_with(".tar.gz"));
  EXPECT_TRUE(default_modern_runtime_url(linux_host()).starts_with("https://"));
}

TEST(JavaVersionFromOutput, ReadsTheQuotedOrBareVersion) {
  // Quoted text is tried first and cut at its first dot, so "17.0.2" gives 17 and "1.8.0_292"
  // gives 1. Quotes with nothing usable before the dot are passed over, as in the case that ends
  // in 22. Without a usable quoted part a bare whole number counts, so "version 21 build 35" gives
  // 21, but an unquoted 17.0.2 gives nothing.
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"openjdk version \"17.0.2\" 2022-01-18\nOpenJDK Runtime Environment", "17"},
      {"java version \"1.8.0_292\"\nJava(TM) SE Runtime Environment", "1"},
      {"\"21\"", "21"},
      {"openjdk version \"21-ea\" 2023-09-19", "21-ea"},
      {"\"\" \"22.0.1\"", "22"},
      {"\"\"17.0.1\"\"", "17"},
      {"\" .5\" \"11.0.2\"", "11"},
      {"version 21 build 35", "21"},
      {"\"unterminated 17", "17"},
      {"\"unterminated 17.0.1", std::nullopt},
      {"openjdk 17.0.2 2022-01-18", std::nullopt},
      {"", std::nullopt},
      {"Error: could not find java.dll", std::nullopt},
      {"openjdk\u00a0version\u00a0\"19.0.1\"", "19"},
  };
  for (const Case& c : cases) EXPECT_EQ(java_version_from_output(c.text), c.expected) << c.text;
}

// The Java 17 this machine runs (the resolved `java` on PATH).
std::optional<fs::path> installed_java() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    // When there is no colon left, substr receives npos and takes the whole remainder, so the last
    // entry of PATH is tried too.
    fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / "java";
    std::error_code ec;
    // Resolving symbolic links gives the real launcher file instead of a link to it.
    if (fs::is_regular_file(candidate, ec)) return fs::canonical(candidate, ec);
    // Leaving here is required: npos + 1 wraps to zero, so remove_prefix would remove nothing and
    // the loop would not end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

TEST(ProbeJavaVersion, AsksTheRealJava) {
  std::optional<fs::path> java = installed_java();
  ASSERT_TRUE(java) << "Java 17 is a build dependency";
  EXPECT_EQ(probe_java_version(java->string()), "17");
  EXPECT_EQ(probe_java_version("java"), "17");  // looked up on PATH
}

TEST(ProbeJavaVersion, ReadsTheErrorStreamOfAnyLauncher) {
  ::launcher::testing::TempDir dir;
  // The script fails unless its first argument is -version and writes only to standard error, so
  // the answer 21 proves both the argument passed and the stream read.
  const fs::path fake = dir / "java";
  ::launcher::testing::write_file(
      fake, "#!/bin/sh\n[ \"$1\" = -version ] || exit 1\necho 'openjdk version \"21.0.1\"' >&2\n");
  // The file is written without regard to execute permission, and the script cannot be started
  // until it has it.
  fs::permissions(fake, fs::perms::owner_all);
  EXPECT_EQ(probe_java_version(fake.string()), "21");
}

// The answer is kept per executable file: asked again only when the file changes.
TEST(ProbeJavaVersion, AsksEachExecutableFileOnce) {
  ::launcher::testing::TempDir dir;
  const fs::path fake = dir / "java";
  const fs::path runs = dir / "runs";
  // Each run of the script appends one line to runs, so counting line feeds there counts how often
  // it was started.
  auto install = [&](const std::string& version) {
    ::launcher::testing::write_file(fake, "#!/bin/sh\necho run >> '" + runs.string() +
                                              "'\necho 'openjdk version \"" + version +
                                              "\"' >&2\n");
    fs::permissions(fake, fs::perms::owner_all);
  };
  auto run_count = [&] {
    // Until the first start there is no runs file, which counts as zero runs.
    const std::string text = fs::exists(runs) ? ::launcher::testing::read_file(runs) : "";
    return std::count(text.begin(), text.end(), '\n');
  };
  install("21.0.1");
  EXPECT_EQ(probe_java_version(fake.string()), "21");
  EXPECT_EQ(probe_java_version(fake.string()), "21");
  EXPECT_EQ(run_count(), 1);
  install("17.0.9.1");  // another size: another file
  EXPECT_EQ(probe_java_version(fake.string()), "17");
  EXPECT_EQ(run_count(), 2);
}

TEST(ProbeJavaVersion, AbsentWhenNothingCanBeStarted) {
  ::launcher::testing::TempDir dir;
  // A launcher that cannot be started gives an absent version rather than an error: a missing
  // path, a name not on PATH, a file without execute permission and a directory all end the same
  // way.
  EXPECT_EQ(probe_java_version((dir / "no-such-java").string()), std::nullopt);
  EXPECT_EQ(probe_java_version("no-such-java-launcher-on-path"), std::nullopt);
  ::launcher::testing::write_file(dir / "not-executable", "#!/bin/sh\necho 17\n");
  EXPECT_EQ(probe_java_version((dir / "not-executable").string()), std::nullopt);
  EXPECT_EQ(probe_java_version(dir.path().string()), std::nullopt);
}

}  // namespace
}  // namespace launcher::game
