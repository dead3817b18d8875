#include "app/device_fingerprint.h"

#include <openssl/evp.h>

#include <cstdlib>

#include "core/text.h"

namespace launcher::app {
namespace {

static_assert(kBuiltinDeviceSeed.size() == 32);

std::string_view device_seed() {
  const char* value = std::getenv(std::string(kDeviceSeedVariable).c_str());
  if (value == nullptr) return kBuiltinDeviceSeed;
  std::string_view seed(value);
  if (!utf8_valid(seed) || is_blank(seed)) return kBuiltinDeviceSeed;
  return seed;
}

}  // namespace

std::string device_fingerprint() {
  std::string_view seed = device_seed();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(seed.data(), seed.size(), digest, &size, EVP_sha256(), nullptr);
  return hex_upper(digest, size);
}

}  // namespace launcher::app
