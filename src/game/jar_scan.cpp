#include "game/jar_scan.h"

#include <string>
#include <type_traits>

#include "core/text.h"
#include "game/class_path.h"
#include "game/safe_path.h"

namespace launcher::game {

namespace fs = std::filesystem;

namespace {

bool wanted_name(const fs::path& file, JarKind kind) {
  if constexpr (std::is_same_v<fs::path::value_type, char>) {
    if (!utf8_valid(file.native())) return false;
  }
  std::string name = path_display(file);
  if (name.size() < 4 || !name.ends_with(".jar")) return false;
  bool natives = name.find(kNativesMarker) != std::string::npos;
  return natives == (kind == JarKind::Natives);
}

}  // namespace

Status for_each_jar(const fs::path& folder, JarKind kind,
                    const std::function<void(const fs::path&)>& take) {
  if (!path_exists(folder)) return ok_status();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return with_error_context(status_from(ec), ErrorContext::Read, folder);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Error::from_code(ec);
    fs::file_status st = it->symlink_status(ec);
    if (ec) return Error::from_code(ec);
    if (fs::is_directory(st)) {
      LAUNCHER_TRY(for_each_jar(it->path(), kind, take));
      continue;
    }
    if (wanted_name(it->path().filename(), kind)) take(it->path());
  }
  if (ec) return Error::from_code(ec);
  return ok_status();
}

}  // namespace launcher::game
