#include "flows/auxiliary_jars.h"

#include <string>
#include <system_error>

#include "core/text.h"
#include "platform/remove_file.h"

namespace launcher::flows {
namespace {

static_assert(kAuxJarFolderName.size() == 9 && kAuxJarFileName.size() == 34 &&
              kAuxJarNamePrefix.size() == 16);

constexpr std::string_view kJarEnding = ".jar";

bool is_stale_member(std::string_view name) {
  if (!utf8_valid(name) || name.size() < kAuxJarNamePrefix.size()) return false;
  if (!name.starts_with(kAuxJarNamePrefix) || !name.ends_with(kJarEnding)) return false;
  return name != kAuxJarFileName;
}

}  // namespace

std::optional<std::filesystem::path> find_aux_jar(const std::filesystem::path& base) {
  std::filesystem::path jar = base / kAuxJarFolderName / kAuxJarFileName;
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(jar, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  return jar;
}

Status remove_stale_jars(const std::filesystem::path& jar_folder) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(jar_folder, ec);
  if (ec || !std::filesystem::exists(status)) return {};

  std::filesystem::directory_iterator entries(jar_folder, ec);
  if (ec) return with_error_context(Status(Error::from_code(ec)), ErrorContext::Read, jar_folder);
  for (const std::filesystem::directory_iterator end; entries != end;) {
    const std::filesystem::path path = entries->path();
    if (is_stale_member(path.filename().native())) {
      LAUNCHER_TRY(with_error_context(platform::remove_file(path), ErrorContext::StaleJar, path));
    }
    entries.increment(ec);
    if (ec) return Error::from_code(ec);
  }
  return {};
}

}  // namespace launcher::flows
