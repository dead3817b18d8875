#include "game/java_discovery.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "core/text.h"
#include "platform/file_metadata.h"
#include "platform/java_probe.h"

namespace launcher::game {

namespace {

using platform::HostFacts;
using platform::OsFamily;

bool is_java_launcher_name(std::string_view lower) {
  return lower == "java" || lower == "java.exe";
}

// Where the last component of `path` starts and ends (trailing separators are not a
// component); nothing when the path has no plain last component.
std::optional<std::pair<size_t, size_t>> last_component(std::string_view path, bool windows) {
  auto is_separator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  size_t floor = 0;
  if (windows && path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    floor = 2;  // drive prefix
  }
  size_t end = path.size();
  while (end > floor && is_separator(path[end - 1])) --end;
  size_t start = end;
  while (start > floor && !is_separator(path[start - 1])) --start;
  std::string_view name = path.substr(start, end - start);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::make_pair(start, end);
}

std::string_view leading_digits(std::string_view part) {
  part = trim_unicode(part);
  size_t n = 0;
  while (n < part.size() && part[n] >= '0' && part[n] <= '9') ++n;
  return part.substr(0, n);
}

std::optional<uint32_t> read_u32(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  size_t token_start = std::string_view::npos;
  while (pos < text.size()) {
    const size_t at = pos;
    std::optional<char32_t> cp = utf8_decode(text, pos);
    const bool space = cp && is_unicode_space(*cp);
    if (space && token_start != std::string_view::npos) {
      tokens.push_back(text.substr(token_start, at - token_start));
      token_start = std::string_view::npos;
    } else if (!space && token_start == std::string_view::npos) {
      token_start = at;
    }
  }
  if (token_start != std::string_view::npos) tokens.push_back(text.substr(token_start));
  return tokens;
}

// Built-in modern runtimes: Eclipse Temurin 21 JRE, which runs every game version that
// needs the modern generation (1.20.5 and newer need Java 21).
constexpr const char* kTemurinBase =
    "https://github.com/adoptium/temurin21-binaries/releases/download/jdk-21.0.5%2B11/";

// `path` with its last component put in place of `replacement` when `matches` accepts
// that component lower-cased; otherwise `path` unchanged.
std::string replace_launcher_name(const std::string& path, bool windows,
                                  bool (*matches)(std::string_view),
                                  const std::string& replacement) {
  auto range = last_component(path, windows);
  if (!range) return path;
  std::string_view name = std::string_view(path).substr(range->first, range->second - range->first);
  if (!utf8_valid(name) || !matches(to_lower_unicode(name))) return path;
  return path.substr(0, range->first) + replacement;
}

bool is_windows_launcher_name(std::string_view lower) {
  return lower == "javaw.exe" || lower == "java.exe";
}

}  // namespace

std::string java_executable_name(std::string_view configured, bool console, const HostFacts& host) {
  const std::string t = trim_copy(configured);
  // Hosts without a windowless launcher: the Windows names (the settings' default
  // "javaw.exe" among them), bare or after a folder, stand for this host's executable.
  if (host.java_executable == host.java_console_executable) {
    if (t.empty()) return host.java_executable;
    return replace_launcher_name(t, host.os == OsFamily::Windows, is_windows_launcher_name,
                                 host.java_executable);
  }
  if (console) return t.empty() ? std::string("java") : t;
  if (t.empty() || is_java_launcher_name(to_lower_unicode(t))) return host.java_executable;
  return replace_launcher_name(t, host.os == OsFamily::Windows, is_java_launcher_name,
                               host.java_executable);
}

bool needs_modern_runtime(std::string_view version_id) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (parts.size() < 3) {
    size_t dot = version_id.find('.', start);
    parts.push_back(version_id.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 2) return true;
  auto major = read_u32(leading_digits(parts[0]));
  auto minor = read_u32(leading_digits(parts[1]));
  if (!major || !minor) return true;  // no digits, or too large
  // A missing patch reads as 0, so exactly 1.16 stays on the legacy runtime.
  const uint32_t patch = parts.size() > 2 ? read_u32(leading_digits(parts[2])).value_or(0) : 0;
  if (*major >= 2) return true;
  if (*major == 0) return false;
  return *minor >= 17 || (*minor == 16 && patch >= 6);
}

std::string default_modern_runtime_url(const HostFacts& host) {
  std::string url = kTemurinBase;
  if (host.os == OsFamily::Windows) return url + "OpenJDK21U-jre_x64_windows_hotspot_21.0.5_11.zip";
  if (host.cpu == platform::CpuFamily::Arm64) {
    return url + "OpenJDK21U-jre_aarch64_linux_hotspot_21.0.5_11.tar.gz";
  }
  return url + "OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz";
}

Result<std::string> runtime_archive_url(bool modern) {
  const char* variable = modern ? kModernRuntimeUrlVariable : kLegacyRuntimeUrlVariable;
  const char* value = std::getenv(variable);
  if (value != nullptr && utf8_valid(value)) return std::string(value);
  if (modern) return default_modern_runtime_url();
  if (value == nullptr) {
    return Error(std::string("Не задана переменная окружения ") + variable +
                 " с адресом старой среды Java");
  }
  return Error(std::string("Переменная окружения ") + variable + " содержит не текст UTF-8");
}

std::optional<std::string> java_version_from_output(std::string_view text) {
  const std::vector<std::string_view> tokens = split_unicode_space(text);
  for (std::string_view token : tokens) {
    if (!token.starts_with('"') || !token.ends_with('"')) continue;
    while (token.starts_with('"')) token.remove_prefix(1);
    while (token.ends_with('"')) token.remove_suffix(1);
    std::string_view major = trim_unicode(token.substr(0, token.find('.')));
    if (!major.empty()) return std::string(major);
  }
  for (std::string_view token : tokens) {
    if (token.find_first_not_of("0123456789") == std::string_view::npos) {
      return std::string(token);
    }
  }
  return std::nullopt;
}

namespace {

// The file a probe answered for: the same path, size and time give the same answer.
struct ProbedFile {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
  auto operator<=>(const ProbedFile&) const = default;
};

std::optional<ProbedFile> probed_file(const std::string& executable) {
  const auto found = platform::find_program(executable);
  if (!found) return std::nullopt;
  const platform::FileMetadata meta = platform::file_metadata(*found);
  if (!meta.is_file || !meta.modified_unix_ms) return std::nullopt;
  return ProbedFile{found->string(), meta.size, *meta.modified_unix_ms};
}

struct ProbeCache {
  std::mutex mutex;
  std::map<ProbedFile, std::optional<std::string>> answers;
};

ProbeCache& probe_cache() {
  static ProbeCache* cache = new ProbeCache();  // never freed: launches may run at exit
  return *cache;
}

std::optional<std::string> run_java_version_probe(const std::string& executable, bool& ran) {
  auto output = platform::run_probe(executable, {"-version"}, kJavaProbeTimeout);
  ran = output.has_value();
  if (!output) return std::nullopt;
  // The Java launcher writes its version lines to the error stream.
  return java_version_from_output(utf8_lossy(output->standard_error) +
                                  utf8_lossy(output->standard_output));
}

}  // namespace

std::optional<std::string> probe_java_version(const std::string& executable) {
  // A JVM start costs tens of milliseconds: each executable file is asked once.
  const std::optional<ProbedFile> file = probed_file(executable);
  ProbeCache& cache = probe_cache();
  if (file) {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.answers.find(*file); it != cache.answers.end()) return it->second;
  }
  bool ran = false;
  std::optional<std::string> answer = run_java_version_probe(executable, ran);
  if (file && ran) {
    std::lock_guard lock(cache.mutex);
    cache.answers.emplace(*file, answer);
  }
  return answer;
}

}  // namespace launcher::game
