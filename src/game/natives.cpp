#include "game/natives.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "core/text.h"
#include "game/archive_output.h"
#include "game/library_downloads.h"
#include "game/safe_path.h"
#include "game/zip_archive.h"
#include "platform/atomic_file.h"

namespace launcher::game {

namespace fs = std::filesystem;

namespace {

void append_u64_le(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t unix_millis(fs::file_time_type time) {
  auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

Error context_error(ErrorContext context, const fs::path& path, std::error_code ec) {
  return Error::wrap(error_context_message(context, path_display(path)), Error::from_code(ec));
}

}  // namespace

Result<std::vector<fs::path>> list_natives_jars(const fs::path& libraries_dir) {
  std::vector<fs::path> jars;
  LAUNCHER_TRY(scan_natives_jars(libraries_dir, jars));
  // path's ordering compares component by component, each by its bytes.
  std::sort(jars.begin(), jars.end());
  return jars;
}

Result<std::vector<NativesJar>> list_document_natives(const fs::path& libraries_dir,
                                                      const nlohmann::json& document,
                                                      const platform::HostFacts& host) {
  LAUNCHER_TRY_ASSIGN(std::vector<fs::path> scanned, list_natives_jars(libraries_dir));
  std::map<fs::path, std::vector<std::string>> jars;
  for (fs::path& jar : scanned) jars.emplace(std::move(jar), std::vector<std::string>{});
  for (ClassifierNatives& natives : classifier_natives(document, host)) {
    fs::path jar = libraries_dir / utf8_path(natives.path);
    if (!path_exists(jar)) continue;
    std::vector<std::string>& exclude = jars[std::move(jar)];
    exclude.insert(exclude.end(), natives.exclude.begin(), natives.exclude.end());
  }
  // path's ordering compares component by component, each by its bytes.
  std::vector<NativesJar> list;
  list.reserve(jars.size());
  for (auto& [path, exclude] : jars) list.push_back(NativesJar{path, std::move(exclude)});
  return list;
}

std::vector<fs::path> jar_paths(const std::vector<NativesJar>& jars) {
  std::vector<fs::path> paths;
  paths.reserve(jars.size());
  for (const NativesJar& jar : jars) paths.push_back(jar.path);
  return paths;
}

Result<std::string> file_set_stamp(const std::vector<fs::path>& jars) {
  std::string input;
  for (const fs::path& jar : jars) {
    std::error_code ec;
    uint64_t size = fs::file_size(jar, ec);
    if (ec) return context_error(ErrorContext::Metadata, jar, ec);
    fs::file_time_type time = fs::last_write_time(jar, ec);
    if (ec) return context_error(ErrorContext::Metadata, jar, ec);
    input += path_display(jar);
    append_u64_le(input, size);
    append_u64_le(input, unix_millis(time));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return Error("Сбой вычисления SHA-256");
  }
  return hex_lower(digest, length);
}

Result<bool> stamp_is_stale(const fs::path& natives_dir, const std::vector<fs::path>& jars) {
  if (!path_exists(natives_dir)) return true;
  std::ifstream in(natives_dir / kNativesStampFile, std::ios::binary);
  if (!in) return true;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return true;
  std::string stored = std::move(buffer).str();
  if (!utf8_valid(stored)) return true;
  LAUNCHER_TRY_ASSIGN(std::string current, file_set_stamp(jars));
  return trim_unicode(stored) != current;
}

Status write_file_set_stamp(const fs::path& natives_dir, const std::vector<fs::path>& jars) {
  LAUNCHER_TRY_ASSIGN(std::string stamp, file_set_stamp(jars));
  const fs::path file = natives_dir / kNativesStampFile;
  return platform::write_file_atomic(file, stamp);  // its errors name the file
}

Status extract_natives(const fs::path& jar, const fs::path& natives_dir,
                       const std::vector<std::string>& exclude) {
  LAUNCHER_TRY_ASSIGN(ZipArchive zip, ZipArchive::open(jar, ErrorContext::NativesArchive));
  while (true) {
    LAUNCHER_TRY_ASSIGN(std::optional<ArchiveEntry> entry, zip.next());
    if (!entry) break;
    std::vector<std::string> parts = safe_components(entry->name);
    if (parts.empty()) continue;
    if (entry->name.starts_with("META-INF/")) continue;
    if (std::any_of(exclude.begin(), exclude.end(), [&](const std::string& prefix) {
          return !prefix.empty() && entry->name.starts_with(prefix);
        })) {
      continue;
    }

    LAUNCHER_TRY_ASSIGN(std::optional<fs::path> target,
                        prepare_entry_target(natives_dir, *entry, parts));
    if (!target) continue;
    LAUNCHER_TRY(write_entry_file(zip, *target, ErrorContext::Create));
  }
  return ok_status();
}

}  // namespace launcher::game
