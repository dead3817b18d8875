// Small decisions behind choosing the Java that runs the game: the executable to start,
// the runtime generation a game version needs, where that runtime is downloaded from,
// and the version the chosen Java reports (for the log).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/host.h"

namespace launcher::game {

// Download addresses of the launcher's own runtimes; only the modern one has a default.
inline constexpr const char* kModernRuntimeUrlVariable = "LAUNCHER_JAVA_MODERN_URL";
inline constexpr const char* kLegacyRuntimeUrlVariable = "LAUNCHER_JAVA_LEGACY_URL";

// A JVM that has not answered "-version" by then is killed.
inline constexpr std::chrono::seconds kJavaProbeTimeout{10};

// The configured Java path (trimmed) turned into the executable to start. Without a
// console the windowless launcher is preferred: a bare or path-ending java / java.exe
// becomes the host's windowless executable; anything else is kept as given. On a host
// without a windowless launcher, javaw.exe / java.exe (bare or path-ending) become the
// host's executable.
std::string java_executable_name(std::string_view configured, bool console,
                                 const platform::HostFacts& host = platform::current_host());

// True when the game version id needs the modern runtime: 1.16.6 and newer, 2.x, and
// every id that does not read as a version number; false up to 1.16.5 and for 0.x.
bool needs_modern_runtime(std::string_view version_id);

// The built-in address of the modern runtime archive for the host.
std::string default_modern_runtime_url(const platform::HostFacts& host = platform::current_host());

// The runtime archive's address from its variable (taken unchanged, even empty); the
// modern runtime falls back to the built-in address, the legacy one fails without it.
Result<std::string> runtime_archive_url(bool modern);

// The version named in a Java launcher's "-version" text: the leading component of the
// first quoted token ("17.0.2" gives 17, "1.8.0_292" gives 1), else the first token of
// digits only.
std::optional<std::string> java_version_from_output(std::string_view text);

// Runs `executable -version` and reads the version from its error and output streams;
// nothing when it cannot be started, does not end in time or names no version.
std::optional<std::string> probe_java_version(const std::string& executable);

}  // namespace launcher::game
