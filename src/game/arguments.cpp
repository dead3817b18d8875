#include "game/arguments.h"

#include <optional>

#include "core/text.h"
#include "game/rules.h"

namespace launcher::game {

std::vector<std::string> expand_arguments(const nlohmann::json& array,
                                          const PlaceholderMap& placeholders,
                                          const nlohmann::json* features,
                                          const platform::HostFacts& host,
                                          UnknownPlaceholders* unknown) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  static const nlohmann::json kNoRules = nlohmann::json::array();
  for (const nlohmann::json& element : array) {
    if (element.is_string()) {
      out.push_back(
          substitute_placeholders(element.get_ref<const std::string&>(), placeholders, unknown));
      continue;
    }
    if (!element.is_object()) continue;
    auto rules = element.find("rules");
    const nlohmann::json& rule_list =
        (rules != element.end() && rules->is_array()) ? *rules : kNoRules;
    if (!rules_allow(rule_list, features, host)) continue;
    auto value = element.find("value");
    if (value == element.end()) continue;
    if (value->is_string()) {
      out.push_back(
          substitute_placeholders(value->get_ref<const std::string&>(), placeholders, unknown));
    } else if (value->is_array()) {
      for (const nlohmann::json& part : *value) {
        if (part.is_string()) {
          out.push_back(
              substitute_placeholders(part.get_ref<const std::string&>(), placeholders, unknown));
        }
      }
    }
  }
  return out;
}

std::string substitute_placeholders(std::string_view text, const PlaceholderMap& placeholders,
                                    UnknownPlaceholders* unknown) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find("${", pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    std::string key(text.substr(open + 2, close - open - 2));
    auto found = placeholders.find(key);
    if (found != placeholders.end()) {
      out += found->second;
      pos = close + 1;
    } else {
      if (unknown != nullptr && !key.empty() && key.find("${") == std::string::npos)
        unknown->insert(std::move(key));
      // Keep the "$" and look again from the next character, so "${a${b}" still finds ${b}.
      out.push_back('$');
      pos = open + 1;
    }
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

std::vector<std::string> legacy_arguments(std::string_view text, const PlaceholderMap& placeholders,
                                          UnknownPlaceholders* unknown) {
  std::vector<std::string> out;
  size_t pos = 0;
  size_t start = std::string_view::npos;
  while (pos < text.size()) {
    size_t at = pos;
    std::optional<char32_t> cp = utf8_decode(text, pos);
    bool space = cp && is_unicode_space(*cp);
    if (!space && start == std::string_view::npos) start = at;
    if (space && start != std::string_view::npos) {
      out.push_back(substitute_placeholders(text.substr(start, at - start), placeholders, unknown));
      start = std::string_view::npos;
    }
  }
  if (start != std::string_view::npos) {
    out.push_back(substitute_placeholders(text.substr(start), placeholders, unknown));
  }
  return out;
}

void set_or_replace_pair(std::vector<std::string>& args, std::string_view flag,
                         std::string_view value) {
  if (flag.empty() || value.empty()) return;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != flag) continue;
    if (i + 1 < args.size()) {
      args[i + 1] = std::string(value);
    } else {
      args.emplace_back(value);
    }
    return;
  }
  args.emplace_back(flag);
  args.emplace_back(value);
}

std::vector<std::string> strip_memory_flags(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const std::string& arg : args) {
    bool heap =
        arg.size() >= 4 && (arg.compare(0, 4, "-Xmx") == 0 || arg.compare(0, 4, "-Xms") == 0);
    if (!heap) out.push_back(arg);
  }
  return out;
}

}  // namespace launcher::game
