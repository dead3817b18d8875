/*
 * Derives the device identifier by hashing a seed text: device_seed picks the environment's value
 * or the built-in one, and device_fingerprint digests its bytes.
 */
#include "account/device_fingerprint.h"

#include <openssl/evp.h>

#include <cstdlib>

#include "core/text.h"

namespace launcher::account {
namespace {

std::string device_seed() {
  // The temporary string gives getenv a zero-terminated name and lives until the call returns.
  const char* value = std::getenv(std::string(shell::kDeviceSeedVariable).c_str());
  if (value != nullptr) {
    std::string_view seed(value);
    if (utf8_valid(seed) && !is_blank(seed)) return std::string(seed);
  }
  return shell::builtin_default(shell::kDeviceSeedVariable).value_or(std::string());
}

}  // namespace

std::string device_fingerprint() {
  const std::string seed = device_seed();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(seed.data(), seed.size(), digest, &size, EVP_sha256(), nullptr);
  return hex_upper(digest, size);
}

}  // namespace launcher::account
