#include "platform/protected_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/env_guard.h"
#include "platform/folders.h"
#include "support/temp_dir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

DataProtectionOptions key_file_only(const fs::path& folder) {
  DataProtectionOptions options;
  options.use_secret_service = false;
  options.key_folder = folder;
  return options;
}

fs::perms mode_of(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

TEST(ProtectedData, RoundTripsThroughANewPrivateKeyFile) {
  TempDir dir;
  const auto folder = dir / "config" / "launcher";
  ScopedDataProtectionOptions scope(key_file_only(folder));
  const std::string plain = "{\n  \"accessToken\": \"secret-token-123\"\n}";

  auto sealed = protect_data(plain);
  ASSERT_TRUE(sealed.ok()) << sealed.error().full_text();
  EXPECT_TRUE(is_protected_data(*sealed));
  EXPECT_EQ(sealed->find("secret-token-123"), std::string::npos);
  ASSERT_FALSE(sealed->empty());
  EXPECT_NE((*sealed)[0], '{');
  EXPECT_EQ(std::string(" \t\r\n").find((*sealed)[0]), std::string::npos);

  auto opened = unprotect_data(*sealed);
  ASSERT_TRUE(opened.ok()) << opened.error().full_text();
  EXPECT_EQ(*opened, plain);

  // A fresh nonce each time, the same key file.
  auto again = protect_data(plain);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*again, *sealed);
  EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
  EXPECT_EQ(mode_of(folder / kDataKeyFileName), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

TEST(ProtectedData, EmptyContentRoundTrips) {
  TempDir dir;
  ScopedDataProtectionOptions scope(key_file_only(dir / "keys"));
  auto sealed = protect_data("");
  ASSERT_TRUE(sealed.ok());
  auto opened = unprotect_data(*sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, "");
}

TEST(ProtectedData, DefaultKeyFolderIsUnderTheConfigFolder) {
  TempDir dir;
  ScopedUserFolders folders(UserFolders{std::nullopt, std::nullopt, dir / "cfg"});
  DataProtectionOptions options;
  options.use_secret_service = false;
  ScopedDataProtectionOptions scope(options);
  ASSERT_TRUE(protect_data("x").ok());
  ASSERT_EQ(std::distance(fs::directory_iterator(dir / "cfg"), fs::directory_iterator{}), 1);
  const fs::path folder = fs::directory_iterator(dir / "cfg")->path();
  EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(folder / kDataKeyFileName));
}

TEST(ProtectedData, ExistingKeyFolderIsClosedToOthers) {
  TempDir dir;
  fs::create_directories(dir / "keys");
  fs::permissions(dir / "keys", fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  ScopedDataProtectionOptions scope(key_file_only(dir / "keys"));
  ASSERT_TRUE(protect_data("x").ok());
  EXPECT_EQ(mode_of(dir / "keys"), fs::perms::owner_all);
}

// A key file found open to others is closed before it is used, and the log hears of it; one
// that belongs to another user is refused, for sealing and for opening.
TEST(ProtectedData, AKeyFileIsCheckedForItsOwnerAndModeWhenRead) {
  TempDir dir;
  const fs::path folder = dir / "keys";
  ScopedDataProtectionOptions scope(key_file_only(folder));
  auto sealed = protect_data("secret");
  ASSERT_TRUE(sealed.ok()) << sealed.error().full_text();
  const fs::path key = folder / kDataKeyFileName;
  const fs::perms group_and_others_read = fs::perms::group_read | fs::perms::others_read;
  fs::permissions(key, group_and_others_read, fs::perm_options::add);
  fs::permissions(folder,
                  fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::add);
  std::vector<std::string> notices;
  set_data_protection_notice([&](std::string text) { notices.push_back(std::move(text)); });

  auto opened = unprotect_data(*sealed);
  ASSERT_TRUE(opened.ok()) << opened.error().full_text();
  EXPECT_EQ(*opened, "secret");
  EXPECT_EQ(mode_of(key), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].find(folder.string() + " был открыт другим (права 0755)"), std::string::npos)
      << notices[0];
  EXPECT_NE(notices[1].find(key.string() + " был открыт другим (права 0644)"), std::string::npos)
      << notices[1];

  set_data_protection_notice(nullptr);

  // Another user's key file is used for nothing (only root can make one to test with).
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(key.c_str(), 4242, 4242), 0);
  for (const Result<std::string>& refused : {unprotect_data(*sealed), protect_data("more")}) {
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().full_text().find("принадлежит другому пользователю (uid 4242)"),
              std::string::npos)
        << refused.error().full_text();
  }
}

// Bytes sealed with a key kept in another folder, as another user would have.
std::string sealed_elsewhere(const fs::path& key_folder, std::string_view plain) {
  ScopedDataProtectionOptions other_user(key_file_only(key_folder));
  return protect_data(plain).value();
}

TEST(ProtectedData, BytesSealedUnderAnotherKeyFailClearly) {
  TempDir dir;
  const std::string sealed = sealed_elsewhere(dir / "other", "{\"password\":\"hunter2\"}");
  ScopedDataProtectionOptions this_user(key_file_only(dir / "mine"));
  ASSERT_TRUE(protect_data("make my own key").ok());
  auto opened = unprotect_data(sealed);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().full_text().find("другим ключом"), std::string::npos)
      << opened.error().full_text();
}

TEST(ProtectedData, OpeningWithoutAnyKeyFailsAndCreatesNone) {
  TempDir dir;
  const std::string sealed = sealed_elsewhere(dir / "other", "x");
  ScopedDataProtectionOptions this_user(key_file_only(dir / "mine"));
  auto opened = unprotect_data(sealed);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().full_text().find("нет ключа защиты данных"), std::string::npos)
      << opened.error().full_text();
  EXPECT_FALSE(fs::exists(dir / "mine"));
}

TEST(ProtectedData, DamagedOrForeignBytesAreErrors) {
  TempDir dir;
  ScopedDataProtectionOptions scope(key_file_only(dir / "keys"));
  const std::string sealed = protect_data("some content").value();

  struct Case {
    const char* label;
    std::string bytes;
  };
  std::string flipped_body = sealed;
  flipped_body[sealed.size() / 2] ^= 0x01;
  std::string flipped_tag = sealed;
  flipped_tag.back() ^= 0x80;
  std::string other_version = sealed;
  other_version[4] = 2;
  const Case cases[] = {
      {"flipped body byte", flipped_body},
      {"flipped tag byte", flipped_tag},
      {"cut short", sealed.substr(0, sealed.size() - 1)},
      {"header only", sealed.substr(0, 5)},
      {"unknown version", other_version},
      {"plain text", "{\"a\":1}"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto opened = unprotect_data(c.bytes);
    EXPECT_FALSE(opened.ok());
  }
}

TEST(ProtectedData, DamagedKeyFileIsAnErrorAndIsKept) {
  TempDir dir;
  write_file(dir / "keys" / std::string(kDataKeyFileName), "not a key\n");
  ScopedDataProtectionOptions scope(key_file_only(dir / "keys"));
  auto sealed = protect_data("x");
  ASSERT_FALSE(sealed.ok());
  EXPECT_NE(sealed.error().full_text().find("повреждён"), std::string::npos);
  EXPECT_EQ(read_file(dir / "keys" / std::string(kDataKeyFileName)), "not a key\n");
}

TEST(ProtectedData, NoPlaceForAKeyIsAnError) {
  TempDir dir;
  write_file(dir / "blocked", "a file where the key folder should be");
  {
    ScopedDataProtectionOptions scope(key_file_only(dir / "blocked"));
    auto sealed = protect_data("x");
    ASSERT_FALSE(sealed.ok());
    EXPECT_NE(sealed.error().full_text().find("Нет ключа защиты данных"), std::string::npos)
        << sealed.error().full_text();
  }
  {
    ScopedUserFolders no_folders(UserFolders{});
    DataProtectionOptions options;
    options.use_secret_service = false;
    ScopedDataProtectionOptions scope(options);
    EXPECT_FALSE(protect_data("x").ok());
  }
}

// With the Secret Service asked for but out of reach, a key file in `dir` serves.
void expect_key_file_serves(const fs::path& dir) {
  DataProtectionOptions options;
  options.key_folder = dir / "keys";
  ScopedDataProtectionOptions scope(options);
  auto sealed = protect_data("x");
  ASSERT_TRUE(sealed.ok()) << sealed.error().full_text();
  EXPECT_TRUE(fs::exists(dir / "keys" / std::string(kDataKeyFileName)));
  EXPECT_EQ(unprotect_data(*sealed).value(), "x");
}

TEST(ProtectedData, NoSessionBusFallsBackToTheKeyFile) {
  TempDir dir;
  EnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  env.set("XDG_RUNTIME_DIR", std::nullopt);
  expect_key_file_serves(dir.path());
}

TEST(ProtectedData, UnreachableBusFallsBackToTheKeyFile) {
  TempDir dir;
  EnvGuard env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  expect_key_file_serves(dir.path());
}

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// A private session bus for one test, optionally with a keyring daemon offering the
// Secret Service; the keyring ends with the bus.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const fs::path& dir) : dir_(dir) {
    const auto out = dir_ / "bus.txt";
    const std::string start =
        "dbus-daemon --session --fork --nopidfile --print-address=1 "
        "--print-pid=1 > '" +
        out.string() + "'";
    if (std::system(start.c_str()) != 0) return;
    std::istringstream lines(read_file(out));
    std::getline(lines, address_);
    std::getline(lines, pid_);
    env_.set("DBUS_SESSION_BUS_ADDRESS", address_);
  }
  ~PrivateSessionBus() {
    if (!keyring_pid_.empty()) std::system(("kill " + keyring_pid_).c_str());
    if (!pid_.empty()) std::system(("kill " + pid_).c_str());
  }
  bool started() const { return !address_.empty() && !pid_.empty(); }

  // Starts an unlocked keyring on the bus and waits until it owns the service's name.
  bool start_keyring() {
    const auto home = dir_ / "home";
    const auto run = dir_ / "run";
    fs::create_directories(home);
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    const auto script = dir_ / "keyring.sh";
    const auto pid_file = dir_ / "keyring.pid";
    write_file(script,
               "echo -n test | env HOME='" + home.string() + "' XDG_DATA_HOME='" +
                   (home / "data").string() + "' XDG_RUNTIME_DIR='" + run.string() +
                   "' gnome-keyring-daemon --foreground --unlock --components=secrets "
                   "> /dev/null 2>&1 &\n"
                   "echo $! > '" +
                   pid_file.string() +
                   "'\n"
                   "for i in $(seq 200); do\n"
                   "  dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                   "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                   "string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && exit 0\n"
                   "  sleep 0.05\n"
                   "done\n"
                   "exit 1\n");
    const int rc = std::system(("sh '" + script.string() + "'").c_str());
    std::istringstream pid(read_file(pid_file));
    std::getline(pid, keyring_pid_);
    return rc == 0;
  }

 private:
  fs::path dir_;
  EnvGuard env_;
  std::string address_;
  std::string pid_;
  std::string keyring_pid_;
};

TEST(ProtectedData, BusWithoutSecretServiceFallsBackToTheKeyFile) {
  if (!installed("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_TRUE(bus.started());
  expect_key_file_serves(dir.path());
}

TEST(ProtectedData, SecretServiceKeepsTheKeyWhenItAnswers) {
  if (!installed("dbus-daemon") || !installed("dbus-send") || !installed("gnome-keyring-daemon")) {
    GTEST_SKIP() << "dbus-daemon, dbus-send or gnome-keyring-daemon is not installed";
  }
  TempDir dir;
  PrivateSessionBus bus(dir.path());
  ASSERT_TRUE(bus.started());
  ASSERT_TRUE(bus.start_keyring());
  DataProtectionOptions with_service;
  with_service.key_folder = dir / "keys";
  DataProtectionOptions file_only = key_file_only(dir / "keys");

  std::string sealed;
  {
    ScopedDataProtectionOptions scope(with_service);
    auto result = protect_data("kept in the keyring");
    ASSERT_TRUE(result.ok()) << result.error().full_text();
    sealed = *result;
    EXPECT_FALSE(fs::exists(dir / "keys" / std::string(kDataKeyFileName)));
    EXPECT_EQ(unprotect_data(sealed).value(), "kept in the keyring");
    // The same key serves the next seal.
    EXPECT_EQ(unprotect_data(protect_data("again").value()).value(), "again");
  }
  {
    // Without the service the key is out of reach.
    ScopedDataProtectionOptions scope(file_only);
    EXPECT_FALSE(unprotect_data(sealed).ok());
  }
}

TEST(ProtectedData, KeyFileFromAnEarlierRunStillOpensOnceTheServiceAnswers) {
  if (!installed("dbus-daemon") || !installed("dbus-send") || !installed("gnome-keyring-daemon")) {
    GTEST_SKIP() << "dbus-daemon, dbus-send or gnome-keyring-daemon is not installed";
  }
  TempDir dir;
  std::string old_sealed;
  {
    ScopedDataProtectionOptions scope(key_file_only(dir / "keys"));
    old_sealed = protect_data("from the key file").value();
  }
  PrivateSessionBus bus(dir.path());
  ASSERT_TRUE(bus.started());
  ASSERT_TRUE(bus.start_keyring());
  DataProtectionOptions with_service;
  with_service.key_folder = dir / "keys";
  ScopedDataProtectionOptions scope(with_service);
  EXPECT_EQ(unprotect_data(old_sealed).value(), "from the key file");
  // With the service empty, the existing key file goes on serving new seals.
  std::string fresh = protect_data("new").value();
  ScopedDataProtectionOptions file_only(key_file_only(dir / "keys"));
  EXPECT_EQ(unprotect_data(fresh).value(), "new");
}

}  // namespace
}  // namespace launcher::platform
