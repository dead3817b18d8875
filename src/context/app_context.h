// The application context the desktop layer starts from: configuration, package info,
// the access authority over the permission manifests, the default window icon and the
// front-end assets. Built once at start-up on a thread of its own; never changed.
//
// Start-up:  AppContext context = app_context_entry(embedded_assets());
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "context/access_authority.h"
#include "context/app_config.h"
#include "context/default_icon.h"
#include "context/embedded_assets.h"
#include "context/permissions.h"
#include "core/error.h"

namespace launcher::context {

struct AppContext {
  AppConfig config;
  PackageInfo package_info;
  std::optional<std::vector<std::uint8_t>> app_icon;  // never set
  IconImage default_window_icon;
  AccessAuthority authority;
  std::unique_ptr<const EmbeddedAssets> assets;
  std::optional<std::vector<std::string_view>> extra_list;  // never set
};

// The context from the built-in constants and the given asset table, with no
// permission granted to the front end. Fails only if the built-in version text does
// not parse.
Result<AppContext> build_app_context(EmbeddedAssets assets);

using ContextBuilder = std::function<Result<AppContext>(EmbeddedAssets)>;

inline constexpr std::string_view kContextBuilderThreadName = "plovark-launcher-context-builder";
inline constexpr std::size_t kContextBuilderStackBytes = 8 * 1024 * 1024;
// Written to standard error when the builder fails; the process then exits with 101.
inline constexpr std::string_view kContextBuildFailedText =
    "fatal: cannot build the application context; stopping.\n";
inline constexpr int kContextBuildFailedExitStatus = 101;
// Written, followed by the OS's description, when the builder thread cannot start.
inline constexpr std::string_view kContextThreadStartFailedText =
    "fatal: failed to start context thread: ";

// Runs `builder` on the context-builder thread (named, 8 MiB stack) and waits for it.
// Never returns on failure: a builder that fails (error or exception) ends the process
// with kContextBuildFailedText and status 101 and nothing else runs; a thread that
// cannot start ends it with kContextThreadStartFailedText and status 1.
AppContext run_context_builder_thread(EmbeddedAssets assets, const ContextBuilder& builder);

// build_app_context on the context-builder thread.
AppContext app_context_entry(EmbeddedAssets assets);

}  // namespace launcher::context
