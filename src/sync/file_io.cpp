#include "sync/file_io.h"

#include <cerrno>
#include <chrono>
#include <string>

namespace launcher::sync {

FileHandle open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return FileHandle(::_wfopen(path.c_str(), wmode.c_str()));
#else
  return FileHandle(std::fopen(path.c_str(), mode));
#endif
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  errno = 0;
  FileHandle file = open_file(path, "rb");
  if (!file) return Error::from_errno(errno != 0 ? errno : EIO);
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    out.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return Error::from_errno(errno != 0 ? errno : EIO);
  return out;
}

std::optional<std::uint64_t> unix_ms(std::filesystem::file_time_type time) {
  using namespace std::chrono;
  const auto since_epoch = file_clock::to_sys(time).time_since_epoch();
  if (since_epoch < decltype(since_epoch)::zero()) return std::nullopt;
  // A non-negative signed count of milliseconds always fits the unsigned range.
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(since_epoch).count());
}

FileStat stat_file(const std::filesystem::path& path) {
  FileStat out;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return out;
  out.present = true;
  out.is_file = std::filesystem::is_regular_file(status);
  if (!out.is_file) return out;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return out;
  out.size = size;
  const auto time = std::filesystem::last_write_time(path, ec);
  if (!ec) out.modified_unix_ms = unix_ms(time);
  return out;
}

}  // namespace launcher::sync
