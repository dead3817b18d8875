#include "context/embedded_assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "support/temp_dir.h"

namespace launcher::context {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempDir;
using launcher::testing::write_file;

const fs::path kFrontend = fs::path(LAUNCHER_SOURCE_DIR) / "frontend";

std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char out[64] = {};
  int n = EVP_EncodeBlock(out, digest, sizeof digest);
  return "sha256-" + std::string(reinterpret_cast<char*>(out), n);
}

std::string_view text_of(const EmbeddedAsset& asset) {
  return {reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()};
}

// The front end's files: the page, its style, two pictures and the script modules.
constexpr std::size_t kFrontEndFiles = 21;

TEST(EmbeddedAssets, HoldsEveryFrontEndFileByteForByte) {
  EmbeddedAssets assets = embedded_assets();
  ASSERT_EQ(assets.assets.size(), kFrontEndFiles);
  std::size_t on_disk = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kFrontend)) {
    if (!entry.is_regular_file()) continue;
    ++on_disk;
    std::string path = "/" + fs::relative(entry.path(), kFrontend).generic_string();
    const EmbeddedAsset* asset = assets.find(path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(text_of(*asset), read_file(entry.path())) << path;
  }
  EXPECT_EQ(on_disk, kFrontEndFiles);
  EXPECT_TRUE(std::is_sorted(assets.assets.begin(), assets.assets.end(),
                             [](auto& a, auto& b) { return a.path < b.path; }));
}

TEST(EmbeddedAssets, ContentTypesFollowTheExtension) {
  const std::map<std::string, std::string> types = {
      {".html", "text/html"},        {".css", "text/css"},    {".js", "text/javascript"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},   {".ico", "image/x-icon"},
      {".json", "application/json"}, {".woff2", "font/woff2"}};
  for (const EmbeddedAsset& asset : embedded_assets().assets) {
    std::string ext = fs::path(asset.path).extension().string();
    ASSERT_TRUE(types.contains(ext)) << asset.path;
    EXPECT_EQ(asset.content_type, types.at(ext)) << asset.path;
  }
  const EmbeddedAsset* page = embedded_assets().find("/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->content_type, "text/html");
}

TEST(EmbeddedAssets, FindsExactPathsOnly) {
  EmbeddedAssets assets = embedded_assets();
  EXPECT_NE(assets.find("/index.html"), nullptr);
  for (const char* path : {"index.html", "/INDEX.HTML", "/index.htm", "/", "", "/../index.html"})
    EXPECT_EQ(assets.find(path), nullptr) << path;
  EXPECT_EQ(EmbeddedAssets{}.find("/index.html"), nullptr);
}

TEST(EmbeddedAssets, ThePageHasNoInlineElementsSoNoHashes) {
  EmbeddedAssets assets = embedded_assets();
  std::string_view page = text_of(*assets.find("/index.html"));
  // Scripts and styles live in their own files, as the page's policy wants them.
  EXPECT_EQ(page.find("<style"), std::string_view::npos);
  for (std::size_t at = page.find("<script"); at != std::string_view::npos;
       at = page.find("<script", at + 1))
    EXPECT_NE(page.substr(at, page.find('>', at) - at).find(" src="), std::string_view::npos);
  EXPECT_TRUE(assets.global_csp_hashes.empty());
  EXPECT_TRUE(assets.page_csp_hashes.empty());
}

// The embed step itself, on a folder with the awkward cases.
TEST(EmbedAssetsScript, TablesEveryFileAndHashesEveryInlineElement) {
  TempDir dir;
  const std::string inline_script = "\n  const a = \"${x}\"; // ; \\ \xD0\xB6\n";
  const std::string inline_style = "body{color:red}";
  write_file(dir / "web/page.html",
             "<html><head><script src=\"a.js\"></script><script type=\"module\">" + inline_script +
                 "</script><style>" + inline_style +
                 "</style><link rel=\"stylesheet\" href=\"s.css\"></head></html>");
  write_file(dir / "web/empty.txt", "");
  write_file(dir / "web/sub/data.bin", std::string("\0\x01\xff", 3));
  write_file(dir / "web/.hidden", "x");
  fs::path out = dir / "out.cpp";
  std::string command = std::string("\"") + LAUNCHER_CMAKE_COMMAND + "\" -DFRONTEND_DIR=\"" +
                        (dir / "web").string() + "\" -DOUTPUT=\"" + out.string() + "\" -P \"" +
                        LAUNCHER_SOURCE_DIR + "/cmake/EmbedAssets.cmake\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string source = read_file(out);

  for (const char* line :
       {"{\"/empty.txt\", {kAsset0, 0}, \"text/plain\"}", "{\"/page.html\", {kAsset1, ",
        "{\"/sub/data.bin\", {kAsset2, 3}, \"application/octet-stream\"}",
        "0x00,0x01,0xff,0x00};"}) {
    EXPECT_NE(source.find(line), std::string::npos) << line << "\n" << source;
  }
  EXPECT_EQ(source.find("hidden"), std::string::npos);
  EXPECT_NE(source.find("{\"script-src\", \"" + sha256_base64(inline_script) + "\"}"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("{\"style-src\", \"" + sha256_base64(inline_style) + "\"}"),
            std::string::npos)
      << source;
  EXPECT_EQ(std::count(source.begin(), source.end(), '|'), 0);
  std::size_t hashes = 0;
  for (std::size_t at = source.find("sha256-"); at != std::string::npos;
       at = source.find("sha256-", at + 1))
    ++hashes;
  EXPECT_EQ(hashes, 2u);  // the script with src has none
}

}  // namespace
}  // namespace launcher::context
