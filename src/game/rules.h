// Rules of version documents: whether a library or an argument applies on this host.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/host.h"

namespace launcher::game {

// The action of a rule that names none.
inline constexpr const char* kDefaultRuleAction = "allow";

// An empty list allows; otherwise the last rule whose "os" and "features" conditions
// hold decides ("allow" allows), and no applicable rule forbids. `rules` is a JSON
// array (anything else counts as empty); `features` may be null (no feature is on).
bool rules_allow(const nlohmann::json& rules, const nlohmann::json* features,
                 const platform::HostFacts& host);

}  // namespace launcher::game
