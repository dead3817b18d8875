// The launch command's task: the credentials for the launch, the device registration,
// the game session from the platform's sign-in (three attempts, stage "auth"), then the
// launch flow. The command answers null once the game runs.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"
#include "desktop/app.h"
#include "platform/http_client.h"
#include "records/launch_request.h"
#include "shell/endpoints.h"
#include "shell/state.h"

namespace launcher::flows {

inline constexpr std::string_view kAuthStage = "auth";
inline constexpr int kGameSessionAttempts = 3;
inline constexpr std::chrono::seconds kGameSessionTimeout{20};
// The pause before attempt n is n times this.
inline constexpr std::chrono::milliseconds kGameSessionPauseStep{900};
// Carries the device identifier to the platform's sign-in.
inline constexpr std::string_view kDeviceIdHeader = "X-Device-Id";
inline constexpr std::string_view kGameSessionOkMessage = "vrk signin ok";

// One sign-in attempt: the session document of a 2xx answer, else the service's message.
Result<nlohmann::json> request_game_session(const platform::HttpClient& client,
                                            const shell::ServiceEndpoints& endpoints,
                                            std::string_view login, std::string_view password);
// What one attempt makes of an answer that has arrived (status and whole body).
Result<nlohmann::json> read_game_session_answer(long status, std::string_view body);

// Up to three attempts with growing pauses, reported under the stage "auth".
Result<nlohmann::json> obtain_game_session(const platform::HttpClient& client,
                                           const desktop::AppHandle& app,
                                           const shell::ServiceEndpoints& endpoints,
                                           std::string_view login, std::string_view password);

// Every step of the launch; the error's outermost message is the command's answer.
Status run_launch_task(LaunchRequest request, const desktop::AppHandle& app,
                       shell::AppState& state);

}  // namespace launcher::flows
