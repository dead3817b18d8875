#include "context/app_context.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "platform/thread.h"

namespace launcher::context {
namespace {

[[noreturn]] void die(std::string_view text, int status) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::_Exit(status);  // no clean-up: nothing else may run
}

}  // namespace

Result<AppContext> build_app_context(EmbeddedAssets assets) {
  AppConfig config = make_app_config();
  auto boxed_assets = std::make_unique<const EmbeddedAssets>(std::move(assets));
  LAUNCHER_TRY_ASSIGN(PackageInfo package_info, make_package_info());
  AccessAuthority authority(build_permission_manifests(), ResolvedAccess{});
  return AppContext{std::move(config),     std::move(package_info), std::nullopt,
                    default_window_icon(), std::move(authority),    std::move(boxed_assets),
                    std::nullopt};
}

AppContext run_context_builder_thread(EmbeddedAssets assets, const ContextBuilder& builder) {
  std::optional<AppContext> context;
  Status started = platform::run_on_thread_with_stack(
      kContextBuilderThreadName, kContextBuilderStackBytes, [&]() noexcept {
        try {
          Result<AppContext> built = builder(std::move(assets));
          if (built.ok()) context.emplace(std::move(built).value());
        } catch (...) {
          // Any failure of the builder, running out of memory included, is one outcome.
        }
      });
  if (!started.ok())
    die(std::string(kContextThreadStartFailedText) + started.error().full_text() + "\n",
        EXIT_FAILURE);
  if (!context) die(kContextBuildFailedText, kContextBuildFailedExitStatus);
  return std::move(*context);
}

AppContext app_context_entry(EmbeddedAssets assets) {
  return run_context_builder_thread(std::move(assets), build_app_context);
}

}  // namespace launcher::context
