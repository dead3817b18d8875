#include "game/rules.h"

#include <string>

#include "core/text.h"

namespace launcher::game {

namespace {

std::string os_word(const nlohmann::json& os, const char* key) {
  auto it = os.find(key);
  if (it == os.end() || !it->is_string()) return {};
  return keyword_form(it->get_ref<const std::string&>());
}

bool os_condition_holds(const nlohmann::json& rule, const platform::HostFacts& host) {
  auto os = rule.find("os");
  if (os == rule.end() || !os->is_object()) return true;
  std::string name = os_word(*os, "name");
  if (!name.empty() && name != host.rule_os_name) return false;
  std::string arch = os_word(*os, "arch");
  return arch.empty() || arch == host.rule_arch;
}

bool feature_condition_holds(const nlohmann::json& rule, const nlohmann::json* features) {
  auto wanted_map = rule.find("features");
  if (wanted_map == rule.end() || !wanted_map->is_object()) return true;
  for (auto it = wanted_map->begin(); it != wanted_map->end(); ++it) {
    bool wanted = it->is_boolean() && it->get<bool>();
    bool given = false;
    if (features != nullptr && features->is_object()) {
      auto found = features->find(it.key());
      given = found != features->end() && found->is_boolean() && found->get<bool>();
    }
    if (wanted != given) return false;
  }
  return true;
}

}  // namespace

bool rules_allow(const nlohmann::json& rules, const nlohmann::json* features,
                 const platform::HostFacts& host) {
  if (!rules.is_array() || rules.empty()) return true;
  bool verdict = false;
  for (const nlohmann::json& rule : rules) {
    if (!rule.is_object()) continue;
    if (!os_condition_holds(rule, host) || !feature_condition_holds(rule, features)) continue;
    auto action = rule.find("action");
    if (action != rule.end() && action->is_string()) {
      verdict = action->get_ref<const std::string&>() == "allow";
    } else {
      verdict = std::string_view(kDefaultRuleAction) == "allow";
    }
  }
  return verdict;
}

}  // namespace launcher::game
