// Digests, encodings and random tokens used by the demo service.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demo {

// Lower-case hex digests of `bytes`.
std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);

std::string base64(std::string_view bytes);
// "data:<type>;base64,<bytes>": pictures the launcher's page may show under its policy.
std::string data_url(std::string_view content_type, std::string_view bytes);

// `count` random bytes as lower-case hex.
std::string random_hex(std::size_t count);

}  // namespace demo
