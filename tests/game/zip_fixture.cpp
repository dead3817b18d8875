#include "zip_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace launcher::game::testing {

namespace {

void write_archive(const std::filesystem::path& path, const std::vector<ZipItem>& items,
                   bool tar_gz) {
  std::filesystem::create_directories(path.parent_path());
  struct archive* a = archive_write_new();
  if (tar_gz) {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  } else {
    archive_write_set_format_zip(a);
  }
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const ZipItem& item : items) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    archive_entry_set_mtime(entry, item.mtime, 0);
    switch (item.kind) {
      case ZipItem::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        break;
      case ZipItem::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ZipItem::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content.c_str());
        break;
      case ZipItem::Kind::Hardlink:
        if (!tar_gz) throw std::runtime_error("hard links are written to tar archives only");
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.content.c_str());
        break;
    }
    if (archive_write_header(a, entry) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(a));
    }
    if (item.kind == ZipItem::Kind::File && !item.content.empty()) {
      archive_write_data(a, item.content.data(), item.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::string raw_deflate(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string compress(const RawZipFile& file) {
  switch (file.method) {
    case ZipMethod::Stored:
      return file.content;
    case ZipMethod::Deflate:
    case ZipMethod::Deflate64:
      return raw_deflate(file.content);
    case ZipMethod::Bzip2: {
      std::string out(file.content.size() + file.content.size() / 100 + 700, '\0');
      auto size = static_cast<unsigned>(out.size());
      if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(file.content.data()),
                                   static_cast<unsigned>(file.content.size()), 9, 0, 0) != BZ_OK) {
        throw std::runtime_error("bzip2");
      }
      out.resize(size);
      return out;
    }
    case ZipMethod::Zstd: {
      std::string out(ZSTD_compressBound(file.content.size()), '\0');
      size_t size =
          ZSTD_compress(out.data(), out.size(), file.content.data(), file.content.size(), 19);
      if (ZSTD_isError(size)) throw std::runtime_error("zstd");
      out.resize(size);
      return out;
    }
  }
  throw std::runtime_error("unknown method");
}

}  // namespace

void write_zip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
  write_archive(path, items, false);
}

void write_tar_gz(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
  write_archive(path, items, true);
}

void write_raw_zip(const std::filesystem::path& path, const std::vector<RawZipFile>& files) {
  std::string body;
  std::string directory;
  for (const RawZipFile& file : files) {
    const std::string data = compress(file);
    const auto crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.content.data()),
                                    static_cast<uInt>(file.content.size())));
    const auto offset = static_cast<uint32_t>(body.size());
    const auto method = static_cast<uint16_t>(file.method);
    const uint16_t needed = file.method == ZipMethod::Zstd ? 63 : 46;
    auto common = [&](std::string& out) {
      put16(out, needed);
      put16(out, 0);       // flags
      put16(out, method);  // compression method
      put16(out, 0);       // time
      put16(out, 0x5821);  // date: 2024-01-01
      put32(out, crc);
      put32(out, static_cast<uint32_t>(data.size()));
      put32(out, static_cast<uint32_t>(file.content.size()));
      put16(out, static_cast<uint32_t>(file.name.size()));
      put16(out, 0);  // extra field length
    };
    put32(body, 0x04034b50);
    common(body);
    body += file.name;
    body += data;

    put32(directory, 0x02014b50);
    put16(directory, (3 << 8) | 63);  // made by Unix
    common(directory);
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, (0100000u | file.mode) << 16);
    put32(directory, offset);
    directory += file.name;
  }
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<uint32_t>(files.size()));
  put16(end, static_cast<uint32_t>(files.size()));
  put32(end, static_cast<uint32_t>(directory.size()));
  put32(end, static_cast<uint32_t>(body.size()));
  put16(end, 0);

  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << body << directory << end;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> tree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      out.push_back("L:" + rel);
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      out.push_back(rel);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace launcher::game::testing
