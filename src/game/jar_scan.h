// Walks a libraries folder for jar files.
#pragma once

#include <filesystem>
#include <functional>

#include "core/error.h"

namespace launcher::game {

enum class JarKind { Library, Natives };

// Calls `take` for every ".jar" below `folder` of the given kind (natives jars carry the
// natives marker in their names), depth first in listing order; links to folders are
// not followed. A missing folder gives nothing; an unlistable one is an error under the
// read context naming it; an unreadable entry ends the walk with its error.
Status for_each_jar(const std::filesystem::path& folder, JarKind kind,
                    const std::function<void(const std::filesystem::path&)>& take);

}  // namespace launcher::game
