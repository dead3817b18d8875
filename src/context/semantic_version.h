// Semantic versions ("MAJOR.MINOR.PATCH[-PRE][+BUILD]") and their precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace launcher::context {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers, empty when none
  std::string build;        // build metadata, empty when none; ignored in comparisons

  std::string to_string() const;
};

// Precedence order; build metadata does not take part.
std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
bool operator==(const SemanticVersion& a, const SemanticVersion& b);

Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace launcher::context
