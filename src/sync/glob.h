// Glob patterns over normalised instance paths.
//
// "*" and "?" match any characters, "/" included; "**" as a whole component matches
// across folders ("a/**/b" also matches "a/b"), inside a component it is a plain "*"; "[...]" is a
// character class ("[!...]" or "[^...]" negated, "a-z" ranges); "{x,y}" lists alternatives.
// Matching is case-sensitive and always against the whole path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace launcher::sync {

class GlobPattern {
 public:
  // The pattern or an error saying what is wrong with it (not naming it; callers add
  // the pattern context).
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view path) const;
  const std::string& text() const { return text_; }

  struct Token;
  struct Alternative;

 private:
  std::string text_;
  std::shared_ptr<const std::vector<Alternative>> alternatives_;
};

class GlobSet {
 public:
  bool matches(std::string_view path) const;
  size_t size() const { return patterns_.size(); }
  const std::vector<GlobPattern>& patterns() const { return patterns_; }

 private:
  friend Result<std::optional<GlobSet>> compile_glob_set(const std::vector<std::string>& patterns);
  std::vector<GlobPattern> patterns_;
};

// None for an empty list (nothing matches); a bad pattern fails with the pattern
// context naming it.
Result<std::optional<GlobSet>> compile_glob_set(const std::vector<std::string>& patterns);

// True when the optional set exists and matches.
inline bool set_matches(const std::optional<GlobSet>& set, std::string_view path) {
  return set.has_value() && set->matches(path);
}

}  // namespace launcher::sync
