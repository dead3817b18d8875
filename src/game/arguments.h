// Java and game arguments of version documents: rules, placeholders and fix-ups.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host.h"

namespace launcher::game {

// Placeholder name (without "${" and "}") to its value.
using PlaceholderMap = std::unordered_map<std::string, std::string>;
// Names met in "${name}" form that the map did not hold; they stay in the text.
using UnknownPlaceholders = std::set<std::string>;

// Expands one argument array: texts are substituted; objects whose "rules" allow give
// their "value" (a text, or the texts of an array), substituted. One entry is never
// split: a text gives exactly one argument.
std::vector<std::string> expand_arguments(const nlohmann::json& array,
                                          const PlaceholderMap& placeholders,
                                          const nlohmann::json* features,
                                          const platform::HostFacts& host,
                                          UnknownPlaceholders* unknown = nullptr);

// Replaces every "${key}" whose key is in the map, in one left-to-right scan: inserted
// values are not scanned again and unknown placeholders stay as written (and are added
// to `unknown` when given).
std::string substitute_placeholders(std::string_view text, const PlaceholderMap& placeholders,
                                    UnknownPlaceholders* unknown = nullptr);

// The older single-text form of the game arguments: split at runs of white space first,
// then each word substituted, so a value with spaces stays one argument.
std::vector<std::string> legacy_arguments(std::string_view text, const PlaceholderMap& placeholders,
                                          UnknownPlaceholders* unknown = nullptr);

// Sets the value after the first `flag`, or appends the value (and the flag when it is
// missing). Nothing happens when the flag or the value is empty.
void set_or_replace_pair(std::vector<std::string>& args, std::string_view flag,
                         std::string_view value);

// The arguments without heap-size options ("-Xmx…", "-Xms…").
std::vector<std::string> strip_memory_flags(const std::vector<std::string>& args);

}  // namespace launcher::game
