#include "sync/policy.h"

#include <array>
#include <vector>

#include "core/text.h"

namespace launcher::sync {

std::optional<FilePolicy> parse_file_policy(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_file_policy(std::string_view(*text));
}

std::optional<FilePolicy> parse_file_policy(std::string_view text) {
  const std::string word = keyword_form(text);
  if (word == "managed") return FilePolicy::Managed;
  if (word == "seed" || word == "install_once" || word == "install-once" || word == "installonce")
    return FilePolicy::InstallOnce;
  if (word == "ignore" || word == "preserve") return FilePolicy::Preserve;
  return std::nullopt;
}

std::string_view scope_word(Scope scope) {
  return scope == Scope::Game ? "game" : "assembly";
}

std::optional<Scope> parse_scope_word(std::string_view word) {
  if (word == "game") return Scope::Game;
  if (word == "assembly") return Scope::Assembly;
  return std::nullopt;
}

std::string normalize_sync_path(std::string_view text) {
  const std::string_view trimmed = trim_unicode(text);
  std::string out;
  out.reserve(trimmed.size());
  size_t start = 0;
  while (start <= trimmed.size()) {
    size_t end = start;
    while (end < trimmed.size() && trimmed[end] != '/' && trimmed[end] != '\\') ++end;
    const std::string_view part = trim_unicode(trimmed.substr(start, end - start));
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

namespace {

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool is_drive_prefix(std::string_view component) {
  if (component.size() < 2 || component[1] != ':') return false;
  const char c = component[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Device names Windows opens instead of a file, whatever the extension.
bool is_reserved_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = [&] {
    std::string s(base);
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }();
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view name : kPlain)
    if (upper == name) return true;
  if (upper.size() >= 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
    const std::string_view rest = std::string_view(upper).substr(3);
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
    // Superscript one, two and three count as digits there too.
    if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3") return true;
  }
  return false;
}

// Why Windows cannot hold this name safely, or empty when it can.
std::string unsafe_name_reason(std::string_view component) {
  for (unsigned char c : component) {
    if (c < 0x20) return "a control character";
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
        return std::string("the character ") + static_cast<char>(c);
      default:
        break;
    }
  }
  if (component.back() == '.' || component.back() == ' ') return "a trailing dot or space";
  if (is_reserved_device_name(component)) return "a reserved device name";
  return {};
}

}  // namespace

Result<std::string> safe_relative_path(std::string_view text) {
  const std::string normalized = normalize_sync_path(text);
  std::vector<std::string_view> kept;
  size_t start = 0;
  bool first = true;
  while (start < normalized.size()) {
    size_t end = normalized.find('/', start);
    if (end == std::string::npos) end = normalized.size();
    const std::string_view component = std::string_view(normalized).substr(start, end - start);
    start = end + 1;
    if (first && is_drive_prefix(component))
      return Error("The file path " + in_quotes(normalized) + " names a drive instead of a folder");
    first = false;
    if (component == "..")
      return Error("The file path " + in_quotes(normalized) + " leads out of its folder");
    if (component == ".") continue;
    const std::string reason = unsafe_name_reason(component);
    if (!reason.empty())
      return Error("The file path " + in_quotes(normalized) + " holds the name " +
                   in_quotes(component) + ", which Windows cannot store safely (" + reason + ")");
    kept.push_back(component);
  }
  std::string joined;
  for (std::string_view part : kept) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  std::string result = normalize_sync_path(joined);
  if (result.empty())
    return Error("The file path " + in_quotes(std::string(trim_unicode(text))) + " names no file");
  return result;
}

}  // namespace launcher::sync
