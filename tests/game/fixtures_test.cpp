// Version documents in the shape the game publishes them, installed into a version
// folder, give the expected class path, arguments and downloads.
#include <gtest/gtest.h>

#include <fstream>

#include "game/class_path.h"
#include "game/launch_arguments.h"
#include "game/library_downloads.h"
#include "game/version_document.h"
#include "support/temp_dir.h"

namespace launcher::game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kFixtures = GAME_FIXTURES_DIR;

json read_json(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

std::optional<std::string> optional_text(const json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  return object[key].get<std::string>();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class Fixture : public ::testing::TestWithParam<const char*> {
 protected:
  testing::TempDir dir;
};

TEST_P(Fixture, GivesClassPathAndArguments) {
  const platform::HostFacts host = platform::HostFacts::windows_x86_64();
  const json expected = read_json(kFixtures / GetParam() / "expected.json");
  const ProfileFields profile{.name = expected["profile"]["name"],
                              .loader = optional_text(expected["profile"], "loader"),
                              .game_version = optional_text(expected["profile"], "gameVersion")};
  // A blank in the game directory must survive as part of one argument.
  const fs::path game_dir = dir / "My Games";
  const fs::path version_dir = version_dir_in_root(game_dir, profile);
  const fs::path instance_dir = version_dir_in_alt_root(game_dir, profile);

  std::vector<std::string> sources = expected.value("uses", std::vector<std::string>{});
  sources.push_back(GetParam());
  for (const std::string& source : sources) {
    fs::create_directories(version_dir / "versions");
    fs::copy(kFixtures / source / "versions", version_dir / "versions",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  for (std::string rel : expected["installed"]) testing::write_file(version_dir / rel, "jar");

  auto expand = [&](std::string text, const std::string& class_path = {}) {
    text = replace_all(std::move(text), "@V@", version_dir.string());
    text = replace_all(std::move(text), "@I@", instance_dir.string());
    return replace_all(std::move(text), "@CP@", class_path);
  };

  std::optional<fs::path> document_path = list_installed_versions(version_dir, profile);
  ASSERT_TRUE(document_path);
  EXPECT_EQ(document_path->string(), expand(expected["document"]));
  std::optional<json> document = load_version_json(*document_path, version_dir);
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["mainClass"], expected["mainClass"]);

  auto class_path = build_class_path(version_dir, *document_path, *document, host);
  ASSERT_TRUE(class_path.ok());
  std::vector<std::string> expected_class_path;
  std::string joined;
  for (std::string entry : expected["classPath"]) {
    expected_class_path.push_back(expand(entry));
    joined += (joined.empty() ? "" : ";") + expand(entry);
  }
  EXPECT_EQ(*class_path, expected_class_path);

  auto session = launch_placeholders(json{{"session",
                                           {{"name", "Steve Tester"},
                                            {"uuid", "c0ffee00c0ffee00c0ffee00c0ffee00"},
                                            {"accessToken", "session-token"}}}},
                                     {.session_login = {}, .login = "steve"});
  ASSERT_TRUE(session.ok());
  const LaunchLocations locations{.version_name = (*document)["id"],
                                  .instance_dir = instance_dir,
                                  .assets_dir = version_dir / "assets",
                                  .asset_index = (*document)["assetIndex"]["id"],
                                  .natives_dir = version_dir / "natives",
                                  .class_path = *class_path,
                                  .libraries_dir = version_dir / "libraries"};
  const PlaceholderMap placeholders = build_placeholder_map(*session, locations, host);
  const json features = launch_features();

  // Every placeholder of the published documents is filled.
  UnknownPlaceholders unknown;
  std::vector<std::string> expected_jvm;
  for (std::string arg : expected["jvm"]) expected_jvm.push_back(expand(arg, joined));
  EXPECT_EQ(jvm_arguments(*document, placeholders, features, host, &unknown), expected_jvm);
  EXPECT_EQ(
      logging_argument(*document, version_dir, &unknown),
      expected.contains("logging") ? std::optional(expand(expected["logging"])) : std::nullopt);

  std::vector<std::string> expected_game;
  for (std::string arg : expected["game"]) expected_game.push_back(expand(arg));
  EXPECT_EQ(game_arguments(*document, placeholders, features, *session, host, &unknown),
            expected_game);
  EXPECT_TRUE(unknown.empty()) << *unknown.begin();

  if (expected.contains("downloads")) {
    DownloadEntries entries;
    ASSERT_TRUE(collect_library_downloads(entries, *document, host).ok());
    std::vector<std::string> paths;
    for (const json& entry : entries) paths.push_back(entry["path"]);
    EXPECT_EQ(paths, expected["downloads"].get<std::vector<std::string>>());
  }
}

INSTANTIATE_TEST_SUITE_P(VersionDocuments, Fixture,
                         ::testing::Values("modern", "loader", "legacy"));

}  // namespace
}  // namespace launcher::game
