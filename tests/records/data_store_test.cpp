#include "records/data_store.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/protected_data.h"
#include "support/temp_dir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using platform::DataProtectionOptions;
using platform::ScopedDataProtectionOptions;
using platform::ScopedUserFolders;
using platform::UserFolders;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs the test from inside a folder and goes back afterwards.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedWorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(DataDir, FallsBackFromAppDataToHomeToTheWorkingFolder) {
  TempDir dir;
  struct Case {
    const char* label;
    UserFolders folders;
    fs::path expected;
  };
  const Case cases[] = {
      {"application data",
       {dir / "appdata", dir / "home", std::nullopt},
       dir / "appdata" / kDataFolderName},
      {"home", {std::nullopt, dir / "home", std::nullopt}, dir / "home" / kDataFolderName},
      {"working folder", {}, fs::path(kDataFolderName)},
  };
  fs::create_directories(dir / "work");
  ScopedWorkingFolder work(dir / "work");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedUserFolders scope(c.folders);
    auto result = launcher_data_dir();
    ASSERT_TRUE(result.ok()) << result.error().full_text();
    EXPECT_EQ(*result, c.expected);
    EXPECT_TRUE(fs::is_directory(*result));
  }
  EXPECT_TRUE(fs::is_directory(dir / "work" / kDataFolderName));
}

TEST(DataDir, AFileInTheWayFailsEveryOperation) {
  TempDir dir;
  write_file(dir / "appdata" / std::string(kDataFolderName), "not a folder");
  ScopedUserFolders scope(UserFolders{dir / "appdata", std::nullopt, std::nullopt});
  auto result = launcher_data_dir();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().short_text(), kDataDirErrorMessage);
  EXPECT_EQ(std::count_if(kDataDirErrorMessage.begin(), kDataDirErrorMessage.end(),
                          [](unsigned char c) { return (c & 0xC0) != 0x80; }),
            27);  // characters
  ASSERT_NE(result.error().cause(), nullptr);
  EXPECT_EQ(remove_data_file(kSessionFileName).error().short_text(), kDataDirErrorMessage);
  EXPECT_EQ(append_log_line("x").error().short_text(), kDataDirErrorMessage);
}

DataProtectionOptions key_file_in(const fs::path& folder) {
  DataProtectionOptions options;
  options.use_secret_service = false;
  options.key_folder = folder;
  return options;
}

class DataStoreTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dir_ / "data" / kDataFolderName; }
  fs::path file(std::string_view name) const { return folder() / name; }
  fs::perms mode_of(std::string_view name) const {
    return fs::status(file(name)).permissions() & fs::perms::mask;
  }
  size_t files_in_folder() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder()), fs::directory_iterator{}));
  }

  TempDir dir_;
  ScopedUserFolders folders_{UserFolders{dir_ / "data", dir_ / "home", dir_ / "config"}};
  ScopedDataProtectionOptions protection_{key_file_in(dir_ / "keys")};
};

const AccountSession kSession{"token-SECRET-1", "refresh-SECRET-2", 1700000000, "ann"};
const SavedCredentials kCredentials{"ann", "password-SECRET-3"};
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(DataStoreTest, AbsentFilesLoadAsNothing) {
  EXPECT_EQ(load_settings_file(kSettingsFileName).value(), std::nullopt);
  EXPECT_EQ(load_session_file(kSessionFileName).value(), std::nullopt);
  EXPECT_EQ(load_account_file(kProfileFileName).value(), std::nullopt);
  EXPECT_EQ(load_credentials_file(kCredentialsFileName).value(), std::nullopt);
  EXPECT_EQ(load_profile_list("assemblies-main.json").value(), std::nullopt);
}

TEST_F(DataStoreTest, SessionIsSealedPrivateAndRoundTrips) {
  ASSERT_TRUE(save_session_file(kSessionFileName, kSession).ok());
  const std::string on_disk = read_file(file(kSessionFileName));
  EXPECT_EQ(on_disk.find("SECRET"), std::string::npos);
  EXPECT_EQ(on_disk.find("ann"), std::string::npos);
  ASSERT_FALSE(on_disk.empty());
  EXPECT_EQ(std::string("{ \t\r\n").find(on_disk[0]), std::string::npos);
  EXPECT_EQ(mode_of(kSessionFileName), kOwnerOnly);
  EXPECT_EQ(load_session_file(kSessionFileName).value(), kSession);
}

// The folder and every file in it hold the player's name, e-mail or device id: this user's
// alone, also when an older version left the folder open.
TEST_F(DataStoreTest, TheFolderAndEveryFileAreThisUsersAlone) {
  fs::create_directories(folder());
  fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(save_profile_file(kProfileFileName, UserAccount{}).ok());
  ASSERT_TRUE(save_settings_file(kSettingsFileName, Settings{}).ok());
  ASSERT_TRUE(save_profile_list("assemblies-main.json", {"a"}).ok());
  ASSERT_TRUE(append_log_line("ann@example.org").ok());
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::mask, fs::perms::owner_all);
  for (std::string_view name : {kProfileFileName, kSettingsFileName,
                                std::string_view("assemblies-main.json"), kLogFileName})
    EXPECT_EQ(mode_of(name), kOwnerOnly) << name;

  TempDir fresh;
  ScopedUserFolders elsewhere(UserFolders{fresh / "data", std::nullopt, std::nullopt});
  auto made = launcher_data_dir();
  ASSERT_TRUE(made.ok()) << made.error().full_text();
  EXPECT_EQ(fs::status(*made).permissions() & fs::perms::mask, fs::perms::owner_all);
}

TEST_F(DataStoreTest, CredentialsAreSealedPrivateAndRoundTrip) {
  ASSERT_TRUE(save_credentials_file(kCredentialsFileName, kCredentials).ok());
  const std::string on_disk = read_file(file(kCredentialsFileName));
  EXPECT_EQ(on_disk.find("SECRET"), std::string::npos);
  EXPECT_EQ(mode_of(kCredentialsFileName), kOwnerOnly);
  EXPECT_EQ(load_credentials_file(kCredentialsFileName).value(), kCredentials);
}

TEST_F(DataStoreTest, PlainJsonFilesAreReadAndSealedAtTheNextSave) {
  write_file(file(kSessionFileName), "\n  " + to_json_pretty(kSession));
  write_file(file(kCredentialsFileName), to_json_pretty(kCredentials));
  fs::permissions(file(kSessionFileName), fs::perms::owner_all | fs::perms::others_read);
  EXPECT_EQ(load_session_file(kSessionFileName).value(), kSession);
  EXPECT_EQ(load_credentials_file(kCredentialsFileName).value(), kCredentials);

  ASSERT_TRUE(save_session_file(kSessionFileName, kSession).ok());
  ASSERT_TRUE(save_credentials_file(kCredentialsFileName, kCredentials).ok());
  EXPECT_EQ(read_file(file(kSessionFileName)).find("SECRET"), std::string::npos);
  EXPECT_EQ(read_file(file(kCredentialsFileName)).find("SECRET"), std::string::npos);
  EXPECT_EQ(mode_of(kSessionFileName), kOwnerOnly);
  EXPECT_EQ(load_session_file(kSessionFileName).value(), kSession);
  EXPECT_EQ(load_credentials_file(kCredentialsFileName).value(), kCredentials);
}

TEST_F(DataStoreTest, FilesSealedUnderAnotherKeyOrDamagedFailClearly) {
  {
    ScopedDataProtectionOptions other_user(key_file_in(dir_ / "other-keys"));
    ASSERT_TRUE(save_session_file(kSessionFileName, kSession).ok());
  }
  ASSERT_TRUE(save_credentials_file(kCredentialsFileName, kCredentials).ok());
  auto session = load_session_file(kSessionFileName);
  ASSERT_FALSE(session.ok());
  EXPECT_NE(session.error().short_text().find(kSessionFileName), std::string::npos);
  EXPECT_NE(session.error().full_text().find("другим ключом"), std::string::npos)
      << session.error().full_text();

  std::string damaged = read_file(file(kCredentialsFileName));
  damaged[damaged.size() / 2] ^= 0x20;
  write_file(file(kCredentialsFileName), damaged);
  EXPECT_FALSE(load_credentials_file(kCredentialsFileName).ok());

  // Neither plain JSON nor sealed: an array form counts as sealed bytes and fails.
  write_file(file(kSessionFileName), R"(["t",null,1,null])");
  EXPECT_FALSE(load_session_file(kSessionFileName).ok());
}

TEST_F(DataStoreTest, NoKeyMeansNoSaveAndNothingWritten) {
  write_file(dir_ / "blocked", "a file where the key folder would be");
  ScopedDataProtectionOptions no_key(key_file_in(dir_ / "blocked"));
  Status saved = save_session_file(kSessionFileName, kSession);
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().full_text().find("Нет ключа защиты данных"), std::string::npos);
  EXPECT_FALSE(save_credentials_file(kCredentialsFileName, kCredentials).ok());
  EXPECT_FALSE(fs::exists(file(kSessionFileName)));
  EXPECT_FALSE(fs::exists(file(kCredentialsFileName)));
}

TEST_F(DataStoreTest, SettingsFileForms) {
  Settings settings = default_settings();
  settings.ram_mb = 8192;
  ASSERT_TRUE(save_settings_file(kSettingsFileName, settings).ok());
  EXPECT_EQ(read_file(file(kSettingsFileName)), to_json_pretty(settings));
  EXPECT_EQ(load_settings_file(kSettingsFileName).value(), settings);

  auto per_key = from_json_text<Settings>("{}").value();
  for (const char* text : {"{}", "[]"}) {
    SCOPED_TRACE(text);
    write_file(file(kSettingsFileName), text);
    EXPECT_EQ(load_settings_file(kSettingsFileName).value(), per_key);
  }
  for (const char* text : {"null", "{\"ramMb\": 10", "", "{\"language\":\"\xff\"}"}) {
    SCOPED_TRACE(text);
    write_file(file(kSettingsFileName), text);
    EXPECT_FALSE(load_settings_file(kSettingsFileName).ok());
  }
}

TEST_F(DataStoreTest, ProfileFileRoundTripsAndSavesReplaceWholeFiles) {
  UserAccount account;
  account.nickname = "Ann";
  account.money = 150;
  write_file(file(kProfileFileName), std::string(4096, 'x'));
  ASSERT_TRUE(save_profile_file(kProfileFileName, account).ok());
  EXPECT_EQ(read_file(file(kProfileFileName)), to_json_pretty(account));
  EXPECT_EQ(load_account_file(kProfileFileName).value(), account);
  // No temporary file is left beside the target.
  EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(DataStoreTest, LogoutRemovesEveryFileAndTheirAbsenceIsFine) {
  ASSERT_TRUE(save_session_file(kSessionFileName, kSession).ok());
  ASSERT_TRUE(save_credentials_file(kCredentialsFileName, kCredentials).ok());
  ASSERT_TRUE(save_profile_file(kProfileFileName, UserAccount{}).ok());
  for (auto name : {kSessionFileName, kProfileFileName, kCredentialsFileName}) {
    EXPECT_TRUE(remove_data_file(name).ok());
    EXPECT_TRUE(remove_data_file(name).ok());
  }
  EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(DataStoreTest, RemoveDeletesAndAbsentFilesAreNoError) {
  write_file(file(kSessionFileName), "{}");
  EXPECT_TRUE(remove_data_file(kSessionFileName).ok());
  EXPECT_FALSE(fs::exists(file(kSessionFileName)));
  EXPECT_TRUE(remove_data_file(kSessionFileName).ok());
}

TEST_F(DataStoreTest, RemoveFailuresOtherThanAbsenceAreErrors) {
  // A folder of that name cannot be deleted as a file.
  write_file(file("busy") / "inside", "x");
  Status busy = remove_data_file("busy");
  ASSERT_FALSE(busy.ok());
  EXPECT_NE(busy.error().short_text().find("busy"), std::string::npos);
  EXPECT_TRUE(fs::exists(file("busy") / "inside"));

  // A name the file system refuses to look up is not "absent".
  Status too_long = remove_data_file(std::string(300, 'n'));
  EXPECT_FALSE(too_long.ok());
}

TEST_F(DataStoreTest, LogLinesAreAppendedUnchangedWithALineFeed) {
  ASSERT_TRUE(append_log_line("[launcher] first").ok());
  ASSERT_TRUE(append_log_line("two\nlines").ok());
  ASSERT_TRUE(append_log_line("").ok());
  EXPECT_EQ(read_file(file(kLogFileName)), "[launcher] first\ntwo\nlines\n\n");
}

}  // namespace
}  // namespace launcher
