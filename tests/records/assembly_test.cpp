#include "records/assembly.h"

#include <gtest/gtest.h>

#include "records/record_cases.h"

namespace launcher {
namespace {

using namespace testing;  // the reader-case helpers
using E = JsonReadError;

TEST(AssemblyEntry, MinimalObjectReadsAndWritesEveryKey) {
  AssemblyEntry entry = read_ok<AssemblyEntry>(
      Input::Value, R"({"id":"base","title":"Base","files":[],"image_url":"skipped"})");
  EXPECT_EQ(entry.id, "base");
  EXPECT_TRUE(entry.files.empty());
  EXPECT_EQ(entry.image_url, std::nullopt);
  EXPECT_EQ(entry.profiles, std::nullopt);

  AssemblyListing listing{{entry}, {}};
  EXPECT_EQ(to_json_compact(listing),
            R"({"mods":[{"id":"base","title":"Base","description":null,"category":null,)"
            R"("imageUrl":null,"profiles":null,"files":[],"mode":null,"seed":null,)"
            R"("installOnce":null,"preserve":null}],"selected":[]})");
  EXPECT_EQ(to_json_compact(AssemblyListing{}), R"({"mods":[],"selected":[]})");
}

TEST(AssemblyEntry, ArrayFormsLeaveOffOnlyThePolicyFields) {
  AssemblyEntry seven =
      read_ok<AssemblyEntry>(Input::Value, R"(["a","A",null,"c",null,["Main"],[["p","u","h",1]]])");
  EXPECT_EQ(seven.profiles, std::vector<std::string>{"Main"});
  ASSERT_EQ(seven.files.size(), 1u);
  EXPECT_EQ(seven.files[0], (AssemblyFile{"p", "u", "h", 1, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt}));
  EXPECT_EQ(seven.mode, std::nullopt);
  EXPECT_EQ(seven.preserve, std::nullopt);

  AssemblyEntry eleven = read_ok<AssemblyEntry>(
      Input::Value, R"(["a","A",null,null,null,null,[],"seed",true,false,null])");
  EXPECT_EQ(eleven.mode, "seed");
  EXPECT_EQ(eleven.seed, true);
  EXPECT_EQ(eleven.install_once, false);

  AssemblyFile file = read_ok<AssemblyFile>(
      Input::Value, R"({"url":"u","size":18446744073709551615,"installOnce":true})");
  EXPECT_EQ(file.size, UINT64_MAX);
  EXPECT_EQ(file.install_once, true);
  EXPECT_EQ(file.path, std::nullopt);
}

TEST(AssemblyEntry, RefusesBadEntriesAndFiles) {
  const ErrorCase entries[] = {
      {R"({"title":"A","files":[]})", E::MissingField, "id"},
      {R"({"id":"a","files":[]})", E::MissingField, "title"},
      {R"({"id":"a","title":"A"})", E::MissingField, "files"},
      {R"({"id":"a","title":"A","files":null})", E::InvalidType},
      {R"({"id":"a","title":"A","files":{}})", E::InvalidType},
      {R"({"id":42,"title":"A","files":[]})", E::InvalidType},
      {R"({"id":"a","title":"A","files":[],"seed":"yes"})", E::InvalidType},
      {R"({"id":"a","title":"A","files":[],"profiles":["Main",1]})", E::InvalidType},
      {R"({"id":"a","title":"A","files":[{"path":"p"}]})", E::MissingField, "url"},
      {R"(["a","A",null,null,null,null])", E::InvalidLength, "AssemblyMod"},
      {R"(["a","A",null,null,null,null,[],null,null,null,null,null])", E::InvalidLength},
  };
  expect_errors<AssemblyEntry>(Input::Value, entries);
  const ErrorCase files[] = {
      // A parsed value already holds an integer past 64 bits as a float.
      {R"({"url":"u","size":18446744073709551616})", E::InvalidType},
      {R"({"url":"u","size":-1})", E::InvalidValue},
      {R"({"url":"u","size":1.0})", E::InvalidType},
      {R"({"url":"u","size":1e3})", E::InvalidType},
      {R"({"url":"u","size":"10"})", E::InvalidType},
      {R"({"url":null})", E::InvalidType},
      {R"(["p","u","h"])", E::InvalidLength, "AssemblyModFile"},
      {R"(["p","u","h",1,null,null,null,null,null])", E::InvalidLength},
  };
  expect_errors<AssemblyFile>(Input::Value, files);
}

TEST(AssemblyList, OneBadEntryOrFileFailsTheWholeList) {
  auto ok = read_assembly_list(nlohmann::json::parse(
      R"([{"id":"a","title":"A","files":[]},{"id":"b","title":"B","files":[{"url":"u"}]}])"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->size(), 2u);

  for (const char* bad : {R"([{"id":"a","title":"A","files":[]},{"id":42,"title":"B","files":[]}])",
                          R"([{"id":"a","title":"A","files":[{"url":"u"},{"url":"v","size":-1}]}])",
                          R"([{"id":"a","title":"A","files":[]},"b"])"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_assembly_list(nlohmann::json::parse(bad)).ok());
  }
  auto files = read_assembly_file_list(nlohmann::json::parse(R"([["p","u",null,null]])"));
  ASSERT_TRUE(files.ok());
  EXPECT_EQ((*files)[0].url, "u");
}

}  // namespace
}  // namespace launcher
