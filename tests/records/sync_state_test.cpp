#include "records/sync_state.h"

#include <gtest/gtest.h>

#include <string>

namespace launcher {
namespace {

SyncFileEntry entry(std::string path) {
  SyncFileEntry e;
  e.scope = "assembly";
  e.normalized_path = std::move(path);
  e.sha256 = "ab";
  e.size = 18446744073709551615u;
  e.source = "base-assembly";
  return e;
}

TEST(SyncStateTest, PrettyTextWithOptionalFieldsNone) {
  SyncState state;
  state.files.push_back(entry("mods/a.jar"));
  EXPECT_EQ(to_json_pretty(state),
            "{\n"
            "  \"schemaVersion\": 3,\n"
            "  \"appliedAt\": null,\n"
            "  \"assemblyManifestVersion\": null,\n"
            "  \"appliedBuildVersion\": null,\n"
            "  \"selectedOptionalMods\": [],\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"scope\": \"assembly\",\n"
            "      \"root\": null,\n"
            "      \"mode\": \"managed\",\n"
            "      \"normalizedPath\": \"mods/a.jar\",\n"
            "      \"sha256\": \"ab\",\n"
            "      \"size\": 18446744073709551615,\n"
            "      \"modifiedUnixMs\": null,\n"
            "      \"source\": \"base-assembly\",\n"
            "      \"sha1\": null\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(to_json_pretty(SyncState{}),
            "{\n  \"schemaVersion\": 3,\n  \"appliedAt\": null,\n"
            "  \"assemblyManifestVersion\": null,\n  \"appliedBuildVersion\": null,\n"
            "  \"selectedOptionalMods\": [],\n  \"files\": []\n}");
}

TEST(SyncStateTest, ReadsBackWhatItWrote) {
  SyncState state;
  state.applied_at = "2024-05-01T10:00:00Z";
  state.manifest_version = "1.2";
  state.build_version = "b7";
  state.selected_mods = {"jei", "minimap"};
  state.files = {entry("a"), entry("b")};
  state.files[1].mode = SyncFileMode::Seed;
  state.files[1].root = "config";
  state.files[1].modified_unix_ms = 1714557600000;
  state.files[1].sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  auto back = from_json_text<SyncState>(to_json_pretty(state));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(*back, state);
}

TEST(SyncStateTest, DefaultStateFromEmptyForms) {
  for (const char* text : {"{}", "[]", R"({"other":[1,{"x":2}]})", "[3]"}) {
    auto s = from_json_text<SyncState>(text);
    ASSERT_TRUE(s.ok()) << text << ": " << s.error().message();
    EXPECT_EQ(*s, SyncState{}) << text;
  }
  auto files_only = from_json_text<SyncState>(
      R"({"files":[["game",null,"seed","a","",0,null,"g"]],"schemaVersion":7})");
  ASSERT_TRUE(files_only.ok()) << files_only.error().message();
  EXPECT_EQ(files_only->schema_version, 7u);
  ASSERT_EQ(files_only->files.size(), 1u);
  EXPECT_EQ(files_only->files[0].mode, SyncFileMode::Seed);
}

std::string with_entry(const std::string& entry_json) {
  return R"({"files":[)" + entry_json + "]}";
}

TEST(SyncStateTest, EntryAndModeRules) {
  const std::string base =
      R"("scope":"game","normalizedPath":"p","sha256":"","size":1,"source":"s")";
  const struct {
    std::string text;
    std::optional<JsonReadError> kind;  // nullopt: reads
    std::optional<SyncFileMode> mode;
  } cases[] = {
      {with_entry("{" + base + "}"), {}, SyncFileMode::Managed},
      {with_entry("{" + base + R"(,"mode":"seed"})"), {}, SyncFileMode::Seed},
      {with_entry("{" + base + R"(,"mode":{"seed":null}})"), {}, SyncFileMode::Seed},
      {with_entry("{" + base + R"(,"mode":"Seed"})"), JsonReadError::UnknownName, {}},
      {with_entry("{" + base + R"(,"mode":{"other":null}})"), JsonReadError::UnknownName, {}},
      {with_entry("{" + base + R"(,"mode":{"seed":1}})"), JsonReadError::InvalidType, {}},
      {with_entry("{" + base + R"(,"mode":{"seed":null,"managed":null}})"),
       JsonReadError::InvalidType,
       {}},
      {with_entry("{" + base + R"(,"mode":{}})"), JsonReadError::InvalidType, {}},
      {with_entry("{" + base + R"(,"mode":null})"), JsonReadError::InvalidType, {}},
      {with_entry("{" + base + R"(,"mode":["seed"]})"), JsonReadError::InvalidType, {}},
      {with_entry("{" + base + R"(,"size":-1})"), JsonReadError::DuplicateField, {}},
      {with_entry(R"({"scope":"game","normalizedPath":"p","sha256":"","size":-1,"source":"s"})"),
       JsonReadError::InvalidValue,
       {}},
      {with_entry(R"({"scope":"game","normalizedPath":"p","sha256":"","size":1.0,"source":"s"})"),
       JsonReadError::InvalidType,
       {}},
      {with_entry(R"(["game",null,"managed","p","",1,null,"s"])"), {}, SyncFileMode::Managed},
      {with_entry(R"(["game",null,"managed","p","",1,null])"), JsonReadError::InvalidLength, {}},
      {with_entry(R"(["game",null,"managed","p","",1,null,"s",null])"), {}, SyncFileMode::Managed},
      {with_entry(R"(["game",null,"managed","p","",1,null,"s",null,0])"),
       JsonReadError::TrailingCharacters,
       {}},
      {R"({"schemaVersion":4294967296})", JsonReadError::InvalidValue, {}},
      {R"({"schemaVersion":-1})", JsonReadError::InvalidValue, {}},
      {R"({"schemaVersion":3.0})", JsonReadError::InvalidType, {}},
      {R"({"selectedOptionalMods":null})", JsonReadError::InvalidType, {}},
      {R"({"files":{}})", JsonReadError::InvalidType, {}},
      {R"({"appliedAt":5})", JsonReadError::InvalidType, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = from_json_text<SyncState>(c.text);
    if (!c.kind) {
      ASSERT_TRUE(s.ok()) << s.error().message();
      if (c.mode) {
        EXPECT_EQ(s->files.at(0).mode, *c.mode);
      }
      continue;
    }
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code(), *c.kind) << s.error().message();
  }
}

TEST(SyncStateTest, ErrorMessagesNameKeysAndNames) {
  auto unknown = from_json_text<SyncState>(with_entry(
      R"({"scope":"g","normalizedPath":"p","sha256":"","size":1,"source":"s","mode":"copy"})"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(),
            "unknown name \"copy\", expected `managed` or `seed` at line 1 column 86");
  // Required fields are checked in declaration order.
  auto missing = from_json_text<SyncState>(with_entry(R"({"source":"s","normalizedPath":"p"})"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code(), JsonReadError::MissingField);
  EXPECT_NE(missing.error().message().find("`scope`"), std::string::npos);
  auto no_sha = from_json_text<SyncState>(with_entry(R"({"scope":"g","normalizedPath":"p"})"));
  EXPECT_NE(no_sha.error().message().find("`sha256`"), std::string::npos);
  // A short array reports the first missing required position.
  auto one = from_json_text<SyncState>(with_entry(R"(["game"])"));
  ASSERT_FALSE(one.ok());
  EXPECT_NE(one.error().message().find("invalid length 3, expected SyncFileEntry with 9"),
            std::string::npos)
      << one.error().message();
}

}  // namespace
}  // namespace launcher
