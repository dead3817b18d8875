#include "sync/file_io.h"

#include <cerrno>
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

}  // namespace launcher::sync
