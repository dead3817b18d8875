// Per-user data protection: bytes sealed so that only the current user can open them.
//
// Content is sealed with AES-256-GCM under a random 256-bit key of the user. The key
// lives in the desktop's Secret Service when one answers, else in a key file readable by
// the user alone (0600, in a 0700 folder under the user's configuration folder). There
// is no built-in key and no clear-text fall-back: without a key, sealing fails.
//
// Sealed bytes start with a fixed binary magic, never with `{` or white space, so plain
// JSON files written by older versions stay distinguishable.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::platform {

struct DataProtectionOptions {
  // Ask the desktop's Secret Service for the key first.
  bool use_secret_service = true;
  // How long one Secret Service call may take before the key file is used instead.
  std::chrono::milliseconds secret_service_timeout{5000};
  // The key file's folder; when unset, a folder under the user's configuration folder.
  std::optional<std::filesystem::path> key_folder;
};

// Seals bytes under the user's key, creating the key on first use.
Result<std::string> protect_data(std::string_view plain);
// Opens bytes sealed by protect_data. Bytes sealed under another key, damaged bytes and a
// missing key are errors.
Result<std::string> unprotect_data(std::string_view sealed);
// True when the bytes carry the sealed form's magic.
bool is_protected_data(std::string_view bytes);

// Where the key file's checks say what they did (the shell hands in its log): a key file
// or folder of this user's that others could open is narrowed to 0600 / 0700, and said so;
// one of another user's is refused with an error that says so.
void set_data_protection_notice(std::function<void(std::string)> sink);

// The key file's name inside the key folder.
inline constexpr std::string_view kDataKeyFileName = "data-protection.key";

// Replaces the options process-wide while alive (tests); restores the previous ones.
class ScopedDataProtectionOptions {
 public:
  explicit ScopedDataProtectionOptions(DataProtectionOptions options);
  ~ScopedDataProtectionOptions();
  ScopedDataProtectionOptions(const ScopedDataProtectionOptions&) = delete;
  ScopedDataProtectionOptions& operator=(const ScopedDataProtectionOptions&) = delete;

 private:
  std::optional<DataProtectionOptions> previous_;
};

}  // namespace launcher::platform
