#include "records/profile_lists.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "records/data_store.h"
#include "support/temp_dir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using platform::ScopedUserFolders;
using platform::UserFolders;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

ServerProfile profile(std::string name, std::optional<std::string> server_name = std::nullopt) {
  ServerProfile p;
  p.name = std::move(name);
  p.server_name = std::move(server_name);
  return p;
}

TEST(ProfileListFileName, TrimsLowerCasesAndSanitises) {
  struct Case {
    const char* label;
    ServerProfile profile;
    const char* key;
  };
  const Case cases[] = {
      {"name with spaces and punctuation", profile("  My Server!"), "my_server_"},
      {"serverName wins over name", profile("Main", "Srv-2"), "srv_2"},
      {"empty serverName is still taken", profile("Main", ""), ""},
      {"Cyrillic letters count one each", profile("\u0421\u0435\u0440\u0432\u0435\u0440 1"),
       "_______1"},
      {"Unicode white space trimmed", profile("\u3000Main\u00a0\n"), "main"},
      {"full lower-casing: dotted capital I", profile("\u0130X"), "i_x"},
      {"full lower-casing: Kelvin sign", profile("\u212A9"), "k9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(profile_list_file_name(c.profile), "assemblies-" + std::string(c.key) + ".json");
  }
  EXPECT_EQ(sanitize_file_key("aZ09-_.\u00e9"), "aZ09____");
}

TEST(FilterAssemblies, KeepsEntriesMeantForTheServerInOrder) {
  auto entry = [](std::string id, std::optional<std::vector<std::string>> profiles) {
    AssemblyEntry e;
    e.id = std::move(id);
    e.profiles = std::move(profiles);
    return e;
  };
  std::vector<AssemblyEntry> entries = {
      entry("everyone", std::nullopt),
      entry("other", std::vector<std::string>{"Creative", "Hub"}),
      entry("empty", std::vector<std::string>{}),
      entry("by name", std::vector<std::string>{"x", "Main "}),
      entry("by server name", std::vector<std::string>{" SURVIVAL-1"}),
      entry("sanitised form is no match", std::vector<std::string>{"survival_1"}),
  };
  auto ids = [](const std::vector<AssemblyEntry>& kept) {
    std::vector<std::string> out;
    for (const auto& e : kept) out.push_back(e.id);
    return out;
  };
  EXPECT_EQ(ids(filter_assemblies_for_profile(entries, profile("main", "Survival-1"))),
            (std::vector<std::string>{"everyone", "empty", "by name", "by server name"}));
  EXPECT_EQ(ids(filter_assemblies_for_profile(entries, profile("hub"))),
            (std::vector<std::string>{"everyone", "other", "empty"}));
}

class ProfileListTest : public ::testing::Test {
 protected:
  fs::path file(const ServerProfile& p) const {
    return dir_ / "data" / kDataFolderName / profile_list_file_name(p);
  }
  TempDir dir_;
  ScopedUserFolders folders_{UserFolders{dir_ / "data", std::nullopt, std::nullopt}};
};

TEST_F(ProfileListTest, WriteReadDelete) {
  const ServerProfile main = profile("Main");
  EXPECT_TRUE(read_profile_list(main).empty());
  ASSERT_TRUE(write_profile_list(main, {"base", "shaders"}).ok());
  EXPECT_EQ(read_file(file(main)), "[\n  \"base\",\n  \"shaders\"\n]");
  EXPECT_EQ(read_profile_list(main), (std::vector<std::string>{"base", "shaders"}));
  ASSERT_TRUE(write_profile_list(main, {}).ok());
  EXPECT_EQ(read_file(file(main)), "[]");
  ASSERT_TRUE(delete_profile_list(main).ok());
  EXPECT_FALSE(fs::exists(file(main)));
  EXPECT_TRUE(delete_profile_list(main).ok());
}

TEST_F(ProfileListTest, AnythingButAListOfStringsReadsAsEmpty) {
  const ServerProfile main = profile("Main");
  for (const char* content : {R"({"a":1})", "[1]", "null", "[\"a\"", ""}) {
    SCOPED_TRACE(content);
    write_file(file(main), content);
    EXPECT_TRUE(read_profile_list(main).empty());
  }
}

// Characters, not bytes.
std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

TEST_F(ProfileListTest, FailuresCarryTheirFixedMessages) {
  EXPECT_EQ(utf8_length(kWriteProfileListMessage), 38u);
  EXPECT_EQ(utf8_length(kDeleteProfileListMessage), 40u);
  const ServerProfile main = profile("Main");
  // A folder where the list file should be: it can be neither replaced nor removed.
  write_file(file(main) / "inside", "x");
  Status written = write_profile_list(main, {"a"});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().short_text(), kWriteProfileListMessage);
  Status deleted = delete_profile_list(main);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().short_text(), kDeleteProfileListMessage);
}

}  // namespace
}  // namespace launcher
