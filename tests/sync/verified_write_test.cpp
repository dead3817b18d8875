#include "sync/verified_write.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/new_file.h"
#include "support/temp_dir.h"
#include "sync/policy.h"
#include "sync/side_files.h"

namespace launcher::sync {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::sha256_hex;
using launcher::testing::TempDir;
using launcher::testing::write_file;
using testing::side_files_in;

TEST(VerifiedWrite, CreatesFoldersAndReplaces) {
  TempDir dir;
  const auto dest = dir / "a/b/c.jar";
  ASSERT_TRUE(write_verified_file(dest, "a/b/c.jar", sha256_hex("one"), "one").ok());
  EXPECT_EQ(read_file(dest), "one");
  // No hash expected: written as given, replacing what was there.
  ASSERT_TRUE(write_verified_file(dest, "a/b/c.jar", "", "two").ok());
  EXPECT_EQ(read_file(dest), "two");
  EXPECT_TRUE(side_files_in(dest.parent_path()).empty());
}

TEST(VerifiedWrite, MismatchLeavesDestinationAlone) {
  TempDir dir;
  const auto dest = dir / "mods/x.jar";
  write_file(dest, "old");
  auto r = write_verified_file(dest, "mods/x.jar", sha256_hex("expected"), "tampered");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("mods/x.jar"), std::string::npos);
  EXPECT_EQ(read_file(dest), "old");
  EXPECT_TRUE(side_files_in(dest.parent_path()).empty());
}

TEST(VerifiedWrite, ASha1WriterComparesSha1) {
  TempDir dir;
  const auto dest = dir / "libraries/x.jar";
  for (const auto& [expected, ok] :
       {std::pair{launcher::testing::sha1_hex("body"), true}, std::pair{sha256_hex("body"), false},
        std::pair{launcher::testing::sha1_hex("other"), false}}) {
    std::filesystem::remove(dest);
    auto writer = VerifiedFileWriter::open(dest, DigestKind::Sha1);
    ASSERT_TRUE(writer.ok()) << writer.error().full_text();
    ASSERT_TRUE(writer->write("bo").ok());
    ASSERT_TRUE(writer->write("dy").ok());
    Status committed = writer->commit(expected, "libraries/x.jar");
    EXPECT_EQ(committed.ok(), ok) << expected;
    EXPECT_EQ(fs::exists(dest), ok) << expected;
    EXPECT_TRUE(side_files_in(dest.parent_path()).empty());
    if (!ok) {
      EXPECT_NE(committed.error().message().find("SHA-1"), std::string::npos);
    }
  }
}

TEST(VerifiedWrite, NeighboursDoNotShareSideFiles) {
  TempDir dir;
  const std::string big_a(1 << 20, 'a'), big_b(1 << 20, 'b');
  Status ra, rb;
  std::thread ta(
      [&] { ra = write_verified_file(dir / "x.jar", "x.jar", sha256_hex(big_a), big_a); });
  std::thread tb(
      [&] { rb = write_verified_file(dir / "x.zip", "x.zip", sha256_hex(big_b), big_b); });
  ta.join();
  tb.join();
  ASSERT_TRUE(ra.ok() && rb.ok());
  EXPECT_EQ(read_file(dir / "x.jar"), big_a);
  EXPECT_EQ(read_file(dir / "x.zip"), big_b);
}

TEST(VerifiedWrite, StreamedChunksAndAbandonedWriter) {
  TempDir dir;
  const auto dest = dir / "s.bin";
  {
    auto w = VerifiedFileWriter::open(dest);
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w->write("half").ok());
    EXPECT_EQ(side_files_in(dir.path()).size(), 1u);
  }  // dropped without a commit
  EXPECT_TRUE(side_files_in(dir.path()).empty());
  EXPECT_FALSE(fs::exists(dest));

  auto w = VerifiedFileWriter::open(dest);
  ASSERT_TRUE(w.ok());
  ASSERT_TRUE(w->write("ab").ok());
  ASSERT_TRUE(w->write("cd").ok());
  EXPECT_EQ(w->bytes_written(), 4u);
  ASSERT_TRUE(w->commit(sha256_hex("abcd"), "s.bin").ok());
  EXPECT_EQ(read_file(dest), "abcd");
}

TEST(VerifiedWrite, FolderCannotBeCreated) {
  TempDir dir;
  write_file(dir / "blocker", "a file where a folder should be");
  auto r = write_verified_file(dir / "blocker/x.jar", "x.jar", "", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("blocker"), std::string::npos);
  EXPECT_NE(r.error().message().find("лежит файл"), std::string::npos) << r.error().message();
  EXPECT_EQ(read_file(dir / "blocker"), "a file where a folder should be");
}

// Side files take names no planned path can have, so that neither a document's file
// nor an entry planted beforehand is ever written through.
TEST(VerifiedWrite, SideFilesAreFreshAndTakeNoPlannedName) {
  TempDir dir;
  const fs::path dest = dir / "mods/x.jar";
  const std::string name = new_side_file_path(dest).filename().string();
  EXPECT_TRUE(is_side_file_name(name));
  EXPECT_NE(normalize_sync_path(name), name);
  EXPECT_NE(new_side_file_path(dest), new_side_file_path(dest));
  // A very long name still leaves room for the side file's own parts.
  const std::string long_name(250, 'n');
  EXPECT_LT(new_side_file_path(dir / long_name).filename().string().size(), 255u);
  ASSERT_TRUE(write_verified_file(dir / long_name, "long", "", "bytes").ok());

  // Where an older launcher put this file's side file, a link to a file elsewhere.
  write_file(dir / "elsewhere.txt", "untouched");
  fs::create_directories(dest.parent_path());
  fs::create_symlink(dir / "elsewhere.txt", dir / "mods/x.jar.launcher-part");
  auto r = write_verified_file(dest, "mods/x.jar", sha256_hex("expected"), "unverified");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(read_file(dir / "elsewhere.txt"), "untouched");
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_TRUE(side_files_in(dest.parent_path()).empty());
}

TEST(VerifiedWrite, AFolderInThePlaceOfTheFile) {
  TempDir dir;
  // An empty folder gives way to the file.
  fs::create_directories(dir / "config/x.cfg");
  ASSERT_TRUE(write_verified_file(dir / "config/x.cfg", "config/x.cfg", "", "cfg").ok());
  EXPECT_EQ(read_file(dir / "config/x.cfg"), "cfg");

  // A folder holding something is not the launcher's to empty.
  write_file(dir / "config/y.cfg/player.txt", "mine");
  auto r = write_verified_file(dir / "config/y.cfg", "config/y.cfg", sha256_hex("cfg"), "cfg");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("лежит папка"), std::string::npos) << r.error().message();
  EXPECT_EQ(read_file(dir / "config/y.cfg/player.txt"), "mine");
  EXPECT_TRUE(side_files_in(dir / "config").empty());
}

TEST(TransferRate, Texts) {
  EXPECT_EQ(format_transfer_rate(0, 5, 0), std::nullopt);
  EXPECT_EQ(format_transfer_rate(2 * 1024 * 1024, 1, 0), "2,0 МиБ/с");
  EXPECT_EQ(format_transfer_rate(512 * 1024, 0, 500'000'000), "1,0 МиБ/с");
  EXPECT_EQ(format_transfer_rate(1024, 2, 0), "0,5 КиБ/с");
  // Zero elapsed time is raised to the minimum instead of dividing by zero.
  EXPECT_EQ(format_transfer_rate(1024, 0, 0), "1000,0 КиБ/с");
}

}  // namespace
}  // namespace launcher::sync
