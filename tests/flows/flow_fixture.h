// Shared pieces of the install tests: the progress events a launcher emitted, and planned
// files built by hand.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/headless_shell.h"
#include "shell/progress.h"
#include "support/temp_dir.h"
#include "sync/plan.h"

namespace launcher::flows::testing {

// The progress payloads emitted through the application (one per event), in order.
inline std::vector<nlohmann::json> progress_payloads(desktop::HeadlessBackend& backend) {
  std::vector<nlohmann::json> out;
  for (const auto& event : backend.events())
    if (event.name == shell::kProgressEventName && event.source.empty())
      out.push_back(nlohmann::json::parse(event.payload()));
  return out;
}

// The messages of the progress events whose text contains `part`.
inline std::vector<std::string> progress_messages_with(desktop::HeadlessBackend& backend,
                                                       const std::string& part) {
  std::vector<std::string> out;
  for (const auto& payload : progress_payloads(backend)) {
    const std::string message = payload.value("status", "");
    if (message.find(part) != std::string::npos) out.push_back(message);
  }
  return out;
}

// A managed file of the version folder below `base`.
inline sync::PlannedFile planned_file(const std::filesystem::path& base, const std::string& path,
                                      const std::string& url, const std::string& bytes) {
  sync::PlannedFile file;
  file.source = "base-assembly";
  file.destination = base / path;
  file.relative_path = path;
  file.url = url;
  file.expected_sha256 = launcher::testing::sha256_hex(bytes);
  file.expected_size = bytes.size();
  return file;
}

}  // namespace launcher::flows::testing
