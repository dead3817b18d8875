#include "sync/policy.h"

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

bool is_normal_sync_path(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/') {
      const std::size_t length = i - start;
      if (length == 0 && !text.empty()) return false;
      if (length == 1 && text[start] == '.') return false;
      start = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c >= 0x7f || c == '\\') return false;
  }
  return true;
}

std::string normalize_sync_path(std::string_view text) {
  if (is_normal_sync_path(text)) return std::string(text);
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

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_upper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (ascii_upper(text[i]) != upper[i]) return false;
  return true;
}

// Device names Windows opens instead of a file, whatever the extension.
bool is_reserved_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (base.size() < 3 || base.size() > 7) return false;
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (equals_upper(base, name)) return true;
  const std::string_view head = base.substr(0, 3);
  if (!equals_upper(head, "COM") && !equals_upper(head, "LPT")) return false;
  const std::string_view rest = base.substr(3);
  if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
  // Superscript one, two and three count as digits there too.
  return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

// Why Windows cannot hold this name safely, or empty when it can.
std::string unsafe_name_reason(std::string_view component) {
  for (unsigned char c : component) {
    if (c < 0x20) return "управляющий символ";
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
        return std::string("символ ") + static_cast<char>(c);
      default:
        break;
    }
  }
  if (component.back() == '.' || component.back() == ' ') return "точка или пробел в конце";
  if (is_reserved_device_name(component)) return "зарезервированное имя устройства";
  return {};
}

// Each component of a normalised, non-empty path, checked in place.
Status check_components(std::string_view all) {
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('/', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view component = all.substr(start, end - start);
    if (start == 0 && is_drive_prefix(component))
      return Error("Путь к файлу " + in_quotes(all) + " указывает на диск, а не на папку");
    if (component == "..")
      return Error("Путь к файлу " + in_quotes(all) + " выходит за пределы своей папки");
    const std::string reason = unsafe_name_reason(component);
    if (!reason.empty())
      return Error("Путь к файлу " + in_quotes(all) + " содержит имя " + in_quotes(component) +
                   ", которое Windows не может надёжно хранить (" + reason + ")");
    start = end + 1;
  }
  return {};
}

}  // namespace

Result<std::string> safe_relative_path(std::string_view text) {
  std::string normalized = normalize_sync_path(text);
  if (normalized.empty())
    return Error("Путь к файлу " + in_quotes(trim_unicode(text)) + " не указывает на файл");
  // Normalising left no empty or "." components, so every component is checked in
  // place and the normalised text is the answer.
  LAUNCHER_TRY(check_components(normalized));
  return normalized;
}

Status make_safe_relative_path(std::string& path) {
  if (!path.empty() && is_normal_sync_path(path)) return check_components(path);
  LAUNCHER_TRY_ASSIGN(std::string safe, safe_relative_path(path));
  path = std::move(safe);
  return {};
}

}  // namespace launcher::sync
