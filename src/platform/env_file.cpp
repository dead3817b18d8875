#include "platform/env_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/text.h"

namespace launcher::platform {

namespace {

bool name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool name_char(char c) {
  return name_start(c) || (c >= '0' && c <= '9') || c == '.';
}
bool blank(char c) {
  return c == ' ' || c == '\t';
}

Error line_error(std::size_t line, std::string_view what) {
  return Error("line " + std::to_string(line) + ": " + std::string(what));
}

// True when the variable is set to a valid UTF-8 value.
bool is_set(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr && utf8_valid(value);
}

// The file names the services that get the player's password: only a file that this user
// or the system owns, and that no other user may change, is read.
Status check_trusted(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return Error("not a regular file");
  if (info.st_uid != ::geteuid() && info.st_uid != 0)
    return Error("the file belongs to another user");
  if ((info.st_mode & S_IWOTH) != 0) return Error("the file may be changed by any user");
  return {};
}

Result<std::string> read_trusted_file(const std::filesystem::path& path) {
  // Non-blocking, so a planted FIFO cannot hold start-up at the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return with_error_context(Result<std::string>(Error::from_errno(errno)), ErrorContext::Open,
                              path);
  struct stat info {};
  Status trusted = ::fstat(fd, &info) == 0 ? check_trusted(info) : Error::from_errno(errno);
  std::string text;
  while (trusted.ok()) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) trusted = Error::from_errno(errno);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!trusted.ok())
    return with_error_context(Result<std::string>(std::move(trusted).error()), ErrorContext::Read,
                              path);
  return text;
}

}  // namespace

Result<EnvAssignments> parse_env_text(std::string_view text) {
  EnvAssignments out;
  std::size_t pos = 0;
  std::size_t line = 1;
  auto at_end = [&] { return pos >= text.size(); };
  auto skip_blanks = [&] {
    while (!at_end() && blank(text[pos])) ++pos;
  };
  auto end_of_line = [&]() -> Status {  // only blanks or a comment may follow
    skip_blanks();
    if (!at_end() && text[pos] == '#')
      while (!at_end() && text[pos] != '\n') ++pos;
    if (!at_end() && text[pos] == '\r') ++pos;
    if (!at_end() && text[pos] != '\n') return line_error(line, "unexpected text after the value");
    if (!at_end()) {
      ++pos;
      ++line;
    }
    return {};
  };

  while (!at_end()) {
    skip_blanks();
    if (at_end()) break;
    char c = text[pos];
    if (c == '\n' || c == '\r' || c == '#') {
      LAUNCHER_TRY(end_of_line());
      continue;
    }
    if (text.substr(pos, 7) == "export " || text.substr(pos, 7) == "export\t") {
      pos += 7;
      skip_blanks();
    }
    std::size_t name_begin = pos;
    if (at_end() || !name_start(text[pos])) return line_error(line, "expected a variable name");
    while (!at_end() && name_char(text[pos])) ++pos;
    std::string name(text.substr(name_begin, pos - name_begin));
    skip_blanks();
    if (at_end() || text[pos] != '=') return line_error(line, "expected \"=\" after " + name);
    ++pos;
    skip_blanks();
    std::string value;
    if (!at_end() && text[pos] == '\'') {
      std::size_t close = text.find('\'', pos + 1);
      if (close == std::string_view::npos) return line_error(line, "unterminated single quote");
      value = std::string(text.substr(pos + 1, close - pos - 1));
      for (char v : value) line += v == '\n';
      pos = close + 1;
    } else if (!at_end() && text[pos] == '"') {
      std::size_t start_line = line;
      ++pos;
      bool closed = false;
      while (!at_end()) {
        char v = text[pos++];
        if (v == '"') {
          closed = true;
          break;
        }
        if (v == '\n') ++line;
        if (v != '\\' || at_end()) {
          value.push_back(v);
          continue;
        }
        char e = text[pos++];
        switch (e) {
          case 'n':
            value.push_back('\n');
            break;
          case 'r':
            value.push_back('\r');
            break;
          case 't':
            value.push_back('\t');
            break;
          case '"':
          case '\\':
          case '$':
            value.push_back(e);
            break;
          default:
            value.push_back('\\');
            value.push_back(e);
        }
      }
      if (!closed) return line_error(start_line, "unterminated double quote");
    } else {
      std::size_t begin = pos;
      while (!at_end() && text[pos] != '\n' && text[pos] != '\r') {
        if (text[pos] == '#' && pos > begin && blank(text[pos - 1])) break;
        ++pos;
      }
      std::string_view raw = text.substr(begin, pos - begin);
      while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
      value = std::string(raw);
    }
    if (value.find('\0') != std::string::npos)
      return line_error(line, "a value cannot hold a NUL character");
    LAUNCHER_TRY(end_of_line());
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

Result<std::vector<std::string>> load_env_file(const std::filesystem::path& path) {
  LAUNCHER_TRY_ASSIGN(std::string text, read_trusted_file(path));
  auto parsed = parse_env_text(text);
  if (!parsed.ok())
    return with_error_context(Result<std::vector<std::string>>(std::move(parsed).error()),
                              ErrorContext::Read, path);
  std::vector<std::string> set;
  for (auto& [name, value] : *parsed) {
    if (is_set(name)) continue;
    if (::setenv(name.c_str(), value.c_str(), 1) != 0)
      return Error::wrap("cannot set the variable " + name, Error::from_errno(errno));
    set.push_back(name);
  }
  return set;
}

Result<std::vector<std::string>> load_default_env_file() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec) return Error::from_code(ec);
  for (;;) {
    std::filesystem::path candidate = dir / kEnvFileName;
    if (std::filesystem::is_regular_file(candidate, ec)) return load_env_file(candidate);
    std::filesystem::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) break;
    dir = parent;
  }
  return Error("no " + std::string(kEnvFileName) + " file found",
               std::make_error_code(std::errc::no_such_file_or_directory));
}

Result<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error::from_code(ec);
  return self;
}

}  // namespace launcher::platform
