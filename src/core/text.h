// Text helpers: UTF-8 checks and repair, Unicode white space, lower-casing, hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

bool utf8_valid(std::string_view text);
// Invalid sequences become U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view text);
// At most `max_bytes` of the text, cut at the start of a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Decodes one code point at `pos`; advances `pos`. nullopt on an invalid sequence
// (pos then advances past one byte).
std::optional<char32_t> utf8_decode(std::string_view text, size_t& pos);
void utf8_append(std::string& out, char32_t cp);

// The Unicode White_Space property.
bool is_unicode_space(char32_t cp);
// Removes Unicode white space at both ends. Invalid bytes count as non-space.
std::string_view trim_unicode(std::string_view text);
inline std::string trim_copy(std::string_view text) {
  return std::string(trim_unicode(text));
}
// True when the text is empty or white space only.
inline bool is_blank(std::string_view text) {
  return trim_unicode(text).empty();
}

// Full Unicode lower-casing with the root locale (U+0130 -> "i\u0307"). Invalid
// UTF-8 is repaired first.
std::string to_lower_unicode(std::string_view text);
// Trimmed, then lower-cased: the form keywords are compared in.
std::string keyword_form(std::string_view text);
// ASCII-only lower-casing.
std::string to_lower_ascii(std::string_view text);

// The value of one hex digit (either case), -1 for any other character.
int hex_digit_value(char c);
std::string hex_lower(const unsigned char* data, size_t size);
std::string hex_upper(const unsigned char* data, size_t size);

bool starts_with_ci_ascii(std::string_view text, std::string_view prefix);

}  // namespace launcher
