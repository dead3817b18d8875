// Start-up and run: env files, settings, plugins, the state and its services, the
// command handler and setup hook, the application context, then the event loop. The
// command handler is handed in by the program, so the shell knows no command.
#pragma once

#include <functional>
#include <memory>

#include "context/app_context.h"
#include "core/error.h"
#include "desktop/app.h"
#include "records/settings.h"

namespace launcher::shell {

// Written, followed by the error, when the application cannot be built.
inline constexpr std::string_view kBuildFailedText = "ошибка при запуске приложения: ";

using BackendFactory = std::function<Result<std::shared_ptr<desktop::Backend>>()>;

// What the desktop layer starts from, taken from the application context.
desktop::AppDescription describe_app(context::AppContext context);

// The settings file, or the defaults when it is missing or unreadable (silently).
Settings startup_settings();

// The setup hook that start-up registers.
Status setup_app(desktop::AppHandle& app);

// Every start-up step up to the built application, on the calling thread, with `handler`
// as the command handler. Env files are loaded first, so call it before any other thread
// starts.
Result<desktop::App> prepare_app(const BackendFactory& make_backend,
                                 desktop::InvokeHandler handler);

// Start-up, then the event loop until the application exits; ends the process with the
// loop's exit status. A failed build ends it with kBuildFailedText and status 1.
[[noreturn]] void run_app(const BackendFactory& make_backend, desktop::InvokeHandler handler);

}  // namespace launcher::shell
