/*
 * Finds the Java executable for a launch and fills the launcher's runtime folder when it is
 * missing. resolve_java_runtime picks the player's path or a runtime folder, takes that folder's
 * turn and only then looks for the executable. download_java_runtime settles address, digest and
 * archive kind first, then clears the folder, fetches the archive beside it and unpacks it. The
 * archive reaches the unpacking step only after its digest has matched.
 */
#include "flows/java_runtime.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "core/text.h"
#include "flows/file_download.h"
#include "flows/folder_turns.h"
#include "game/java_discovery.h"
#include "game/runtime_archive.h"
#include "game/version_folders.h"
#include "shell/log.h"
#include "sync/verified_write.h"

namespace launcher::flows {

namespace fs = std::filesystem;

namespace {

// The system and processor serve only to rebuild the built-in address that the digest belongs to.
struct BuiltinRuntime {
  platform::OsFamily os;
  platform::CpuFamily cpu;
  std::string_view sha256;
};

// The published digests of the built-in Temurin 21 JRE archives, one per built-in address.
constexpr std::array<BuiltinRuntime, 3> kBuiltinRuntimes{{
    {platform::OsFamily::Windows, platform::CpuFamily::X86_64,
     "1749b36cfac273cee11802bf3e90caada5062de6a3fef1a3814c0568b25fd654"},
    {platform::OsFamily::Linux, platform::CpuFamily::X86_64,
     "553dda64b3b1c3c16f8afe402377ffebe64fb4a1721a46ed426a91fd18185e62"},
    {platform::OsFamily::Linux, platform::CpuFamily::Arm64,
     "e4d02c33aeaf8e1148c1c505e129a709c5bc1889e855d4fb4f001b1780db42b4"},
}};

// Compares `url` with the default modern address of each listed host, not just the current one.
// The digest thus follows the exact address: any other address gets none and needs the digest
// variable.
std::optional<std::string> builtin_digest(std::string_view url) {
  for (const BuiltinRuntime& runtime : kBuiltinRuntimes) {
    platform::HostFacts host;
    host.os = runtime.os;
    host.cpu = runtime.cpu;
    if (game::default_modern_runtime_url(host) == url) return std::string(runtime.sha256);
  }
  return std::nullopt;
}

// A SHA-256 is 32 bytes, hence exactly 64 hex digits; both letter cases pass.
bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (hex_digit_value(c) < 0) return false;
  return true;
}

// An error while looking counts as absent, since this overload reports through `ec` and returns
// false instead of throwing.
bool path_present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// += extends the last name without a separator, so runtime/java-modern gives
// runtime/java-modern.archive. The archive lies beside the folder, and clearing the folder does
// not touch it.
fs::path archive_path(const fs::path& folder) {
  fs::path archive = folder;
  archive += kRuntimeArchiveExtension;
  return archive;
}

// Streams the archive into `archive`; it appears there only when its digest matches.
Status fetch_verified_archive(const platform::HttpClient& client, const std::string& url,
                              const std::string& digest, const fs::path& archive) {
  // The writer takes the chunks as they arrive, and the digest is judged only at commit, once the
  // whole body is in.
  LAUNCHER_TRY_ASSIGN(sync::VerifiedFileWriter writer, sync::VerifiedFileWriter::open(archive));
  const DownloadLimits limits{kRuntimeDownloadDeadline, kRuntimeStallTimeout};
  LAUNCHER_TRY(download_to_sink(
      client, url,
      [&](std::string_view chunk) {
        return with_error_context(writer.write(chunk), ErrorContext::Write, archive);
      },
      limits));
  // A mismatch names the address and leaves no archive behind.
  return writer.commit(digest, url);
}

}  // namespace

bool custom_java_enabled() {
  const char* value = std::getenv(kCustomJavaVariable);
  return value != nullptr && std::string_view(value) == "1";
}

// Only the very end of the address counts, so one ending in ".zip?x=1" has no known kind.
std::optional<RuntimeArchiveKind> runtime_archive_kind(std::string_view url) {
  if (url.ends_with(".zip")) return RuntimeArchiveKind::Zip;
  if (url.ends_with(".tar.gz") || url.ends_with(".tgz")) return RuntimeArchiveKind::TarGz;
  return std::nullopt;
}

Result<std::optional<std::string>> runtime_archive_digest(bool modern, std::string_view url) {
  const char* variable = modern ? kModernRuntimeDigestVariable : kLegacyRuntimeDigestVariable;
  const char* value = std::getenv(variable);
  // A variable that is set but blank is treated like an unset one and falls through to the
  // built-in digest.
  if (value != nullptr && !is_blank(value)) {
    std::string digest = trim_copy(value);
    // A malformed value is an error and does not fall back to the built-in digest, so a typing
    // mistake in the variable comes to light.
    if (!is_sha256_hex(digest)) {
      return Error(std::string("Переменная ") + variable +
                   " должна содержать SHA-256 архива Java (64 шестнадцатеричные цифры)");
    }
    return std::optional<std::string>(to_lower_ascii(digest));
  }
  return builtin_digest(url);
}

fs::path runtime_folder(const fs::path& game_dir, bool modern) {
  return game_dir / kRuntimeRootFolder / (modern ? kModernRuntimeFolder : kLegacyRuntimeFolder);
}

fs::path runtime_executable(const fs::path& folder, bool console, const platform::HostFacts& host) {
  return folder / "bin" / (console ? host.java_console_executable : host.java_executable);
}

Status download_java_runtime(const fs::path& folder, bool modern,
                             const platform::HttpClient& client) {
  // Everything that can refuse the download is decided before anything is touched.
  LAUNCHER_TRY_ASSIGN(std::string url, game::runtime_archive_url(modern));
  LAUNCHER_TRY_ASSIGN(std::optional<std::string> digest, runtime_archive_digest(modern, url));
  if (!digest) {
    return Error("Для архива Java " + url + " не задана контрольная сумма SHA-256 (переменная " +
                 (modern ? kModernRuntimeDigestVariable : kLegacyRuntimeDigestVariable) +
                 "); непроверенный архив не загружается");
  }
  const std::optional<RuntimeArchiveKind> kind = runtime_archive_kind(url);
  if (!kind) return Error("Неизвестный вид архива Java по адресу " + url);

  // From here on the old runtime is gone. If the download then fails, the folder stays without an
  // executable, and the next launch tries again.
  LAUNCHER_TRY(game::remove_path_if_exists(folder));
  std::error_code ec;
  fs::create_directories(folder, ec);
  LAUNCHER_TRY(with_error_context(status_from(ec), ErrorContext::Create, folder));

  const fs::path archive = archive_path(folder);
  shell::log_line("Загрузка Java с " + url + " в " + path_display(archive));
  LAUNCHER_TRY(fetch_verified_archive(client, url, *digest, archive));

  Status unpacked = *kind == RuntimeArchiveKind::Zip ? game::extract_zip_archive(archive, folder)
                                                     : game::extract_tar_gz(archive, folder);
  if (!unpacked.ok()) {
    // A half-unpacked runtime may already hold bin/java; without the folder the next
    // launch sees the executable missing and downloads it again.
    (void)game::remove_path_if_exists(folder);
    return unpacked;
  }
  fs::remove(archive, ec);  // a leftover archive only costs space
  shell::log_line("Java распакована в " + path_display(folder));
  return {};
}

Result<std::string> resolve_java_runtime(const fs::path& game_dir, std::string_view version_name,
                                         std::string_view java_path,
                                         const platform::HttpClient& client, bool console,
                                         const WaitReport& waiting) {
  // With the switch on but a blank path, the launcher's own runtime is used. The player's path
  // returns before any turn is taken or download considered.
  if (custom_java_enabled() && !is_blank(java_path)) {
    return game::java_executable_name(java_path, console);
  }
  const bool modern = game::needs_modern_runtime(version_name);
  const fs::path folder = runtime_folder(game_dir, modern);
  const fs::path executable = runtime_executable(folder, console);
  // The turn must come before the look at the executable. A launch that waited for another one's
  // download then finds the file and returns, where an earlier look would have made it wipe and
  // refetch the folder. The wait limit is 15 minutes longer than the download deadline of 2 hours.
  LAUNCHER_TRY_ASSIGN(FolderTurn turn,
                      FolderTurn::take(folder, "идёт загрузка Java", kRuntimeTurnLimit, waiting));
  if (path_present(executable)) return path_display(executable);
  shell::log_line("Нет Java " + path_display(folder.filename()) + " в " + path_display(folder) +
                  ", она будет загружена");
  LAUNCHER_TRY(download_java_runtime(folder, modern, client));
  return path_display(executable);
}

}  // namespace launcher::flows
