/*
 * Writes and removes the launcher's env file, using its first line to decide whose it is. Writing
 * accepts an existing file whose first line begins with the common marker, whatever owner follows,
 * while removal asks for the complete line with the caller's owner. New text goes to a side file
 * in the same folder and reaches its final name by a rename, so a reader finds the old file or the
 * complete new one.
 */
#include "env_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace demo {

namespace fs = std::filesystem;

namespace {

// For owner "pid 4242" the line ends in "(pid 4242)". Writing and removal must pass the same owner
// string, since removal compares the whole line.
std::string marker_line(std::string_view owner) {
  return std::string(kEnvMarker) + " (" + std::string(owner) + ")";
}

// The first line of the file; empty when it cannot be read.
std::string first_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

// A write may take fewer bytes than asked: if 60 of 100 go out, the next round sends the other 40.
// An interrupted call is simply repeated.
launcher::Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return launcher::Error::from_errno(errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

launcher::Error foreign_file(const fs::path& file) {
  return launcher::Error("Файл " + launcher::path_display(file) +
                         " написан не демо-сервисом; он не перезаписывается. Уберите его или "
                         "укажите другую папку (--env-dir)");
}

}  // namespace

std::string env_file_text(const EnvVariables& variables, std::string_view owner) {
  std::string text = marker_line(owner) + "\n";
  text += "# It points the launcher at the demo service and is removed when the service stops.\n";
  for (const auto& [name, value] : variables) text += name + "=" + value + "\n";
  return text;
}

launcher::Status write_env_file(const fs::path& file, const EnvVariables& variables,
                                std::string_view owner) {
  std::error_code ec;
  // symlink_status doesn't follow links, so a dangling link counts as present; its first line
  // reads as empty and it is refused as foreign.
  const bool present = fs::exists(fs::symlink_status(file, ec));
  if (present && !first_line(file).starts_with(kEnvMarker)) return foreign_file(file);
  // An existing folder is no error here, and the call resets whatever the status query left in ec.
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    return launcher::Error("Не удалось создать папку " +
                           launcher::path_display(file.parent_path()) + ": " + ec.message());

  // The process id keeps two services writing to one folder from sharing a side file.
  fs::path side = file;
  side += ".demo-" + std::to_string(::getpid());
  const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return launcher::Error::wrap("Не удалось записать " + launcher::path_display(side),
                                 launcher::Error::from_errno(errno));
  launcher::Status written = write_all(fd, env_file_text(variables, owner));
  // The data is flushed before the rename, so that after a crash the final name doesn't point at
  // text that never reached the disk.
  if (written.ok() && ::fsync(fd) != 0) written = launcher::Error::from_errno(errno);
  ::close(fd);
  if (written.ok()) {
    // A file that appears meanwhile is not ours to replace.
    const int renamed =
        present ? ::rename(side.c_str(), file.c_str())
                : ::renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
    if (renamed != 0)
      written = errno == EEXIST ? foreign_file(file) : launcher::Error::from_errno(errno);
  }
  if (!written.ok()) {
    fs::remove(side, ec);
    return launcher::Error::wrap("Не удалось записать " + launcher::path_display(file),
                                 std::move(written).error());
  }
  return {};
}

void remove_env_file(const fs::path& file, std::string_view owner) {
  // A missing or unreadable file gives an empty line, which never equals a marker, so it ends here
  // too.
  if (first_line(file) != marker_line(owner)) return;
  std::error_code ec;
  fs::remove(file, ec);
}

}  // namespace demo
