// Writes small ZIP and tar.gz archives for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::game::testing {

struct ZipItem {
  enum class Kind { File, Folder, Symlink, Hardlink };
  std::string name;
  std::string content;  // file content, or the link target
  Kind kind = Kind::File;
  unsigned mode = 0644;
  int64_t mtime = 1700000000;
};

// With libarchive's writer (deflate entries); no hard links.
void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items);

// A gzip-compressed tar archive (pax format) with libarchive's writer.
void write_tar_gz(const std::filesystem::path& path, const std::vector<ZipItem>& items);

// ZIP compression methods by their numbers in the format.
enum class ZipMethod : uint16_t { Stored = 0, Deflate = 8, Deflate64 = 9, Bzip2 = 12, Zstd = 93 };

struct RawZipFile {
  std::string name;
  std::string content;
  ZipMethod method = ZipMethod::Deflate;
  unsigned mode = 0644;  // stored as Unix attributes
};

// A ZIP of regular files laid out byte by byte, for methods libarchive cannot write.
// Deflate64 entries carry plain deflate data: enough for a reader that refuses them.
void write_raw_zip(const std::filesystem::path& path, const std::vector<RawZipFile>& files);

// Every file and link below `root`, relative and sorted, with "L:" marking links.
std::vector<std::string> tree(const std::filesystem::path& root);

}  // namespace launcher::game::testing
