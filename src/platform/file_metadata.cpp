#include "platform/file_metadata.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace launcher::platform {

#ifndef _WIN32

FileMetadata file_metadata(const std::filesystem::path& path) {
  FileMetadata out;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return out;
  out.present = true;
  out.is_file = S_ISREG(st.st_mode);
  out.is_directory = S_ISDIR(st.st_mode);
  out.size = out.is_file ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (st.st_mtim.tv_sec >= 0) {
    const auto secs = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    out.modified_unix_ms =
        secs > kMax / 1000u
            ? kMax
            : secs * 1000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000u;
  }
  return out;
}

#else

FileMetadata file_metadata(const std::filesystem::path& path) {
  FileMetadata out;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return out;
  out.present = true;
  out.is_file = std::filesystem::is_regular_file(status);
  out.is_directory = std::filesystem::is_directory(status);
  if (out.is_file) {
    out.size = std::filesystem::file_size(path, ec);
    if (ec) out.size = 0;
  }
  const auto time = std::filesystem::last_write_time(path, ec);
  if (!ec) {
    using namespace std::chrono;
    const auto since = file_clock::to_sys(time).time_since_epoch();
    if (since >= decltype(since)::zero())
      out.modified_unix_ms = static_cast<std::uint64_t>(duration_cast<milliseconds>(since).count());
  }
  return out;
}

#endif

std::optional<std::filesystem::path> find_program(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) return std::filesystem::path(program);
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::filesystem::path candidate =
        (folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder)) / program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

}  // namespace launcher::platform
