// Runs a short-lived program (the Java launcher's version probe) and collects its output.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace launcher::platform {

struct ProbeOutput {
  std::string standard_output;
  std::string standard_error;
};

// Starts `program` with `args` (looked up on PATH when it names no folder), standard
// input from the null device, and reads both outputs (at most `max_bytes` kept of
// each) until it exits. Nothing when it cannot be started or has not ended within
// `timeout`; a program still running then is killed and reaped. Only the started
// child is ever waited for.
std::optional<ProbeOutput> run_probe(const std::string& program,
                                     const std::vector<std::string>& args,
                                     std::chrono::milliseconds timeout,
                                     std::size_t max_bytes = 64 * 1024);

}  // namespace launcher::platform
