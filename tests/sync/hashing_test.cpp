#include "sync/hashing.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace launcher::sync {
namespace {

using launcher::testing::sha256_hex;
using launcher::testing::TempDir;
using launcher::testing::write_file;

TEST(Sha256File, SizesAroundTheChunk) {
  TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, kHashChunkBytes - 1, kHashChunkBytes,
                      kHashChunkBytes + 1, 3 * kHashChunkBytes + 17}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
    const auto path = dir / ("f" + std::to_string(size));
    write_file(path, bytes);
    auto d = sha256_file(path);
    ASSERT_TRUE(d.ok()) << d.error().full_text();
    EXPECT_EQ(d->hex, sha256_hex(bytes)) << size;
    EXPECT_EQ(d->bytes, size);
    EXPECT_EQ(d->hex.find_first_of("ABCDEF"), std::string::npos);
    auto sha1 = digest_file(path, DigestKind::Sha1);
    ASSERT_TRUE(sha1.ok()) << sha1.error().full_text();
    EXPECT_EQ(sha1->hex, launcher::testing::sha1_hex(bytes)) << size;
    EXPECT_EQ(sha1->bytes, size);
  }
}

TEST(Sha256File, MissingFileAndFolderUseTheOpenContext) {
  TempDir dir;
  for (const auto& path : {dir / "missing.jar", dir.path()}) {
    auto d = sha256_file(path);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().short_text(), error_context_message(ErrorContext::Open, path.string()));
    EXPECT_GT(d.error().full_text().size(), d.error().short_text().size());
  }
}

}  // namespace
}  // namespace launcher::sync
