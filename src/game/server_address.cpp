#include "game/server_address.h"

#include <algorithm>
#include <limits>

#include "core/text.h"

namespace launcher::game {

namespace {

// Decimal digits after an optional "+", at most `max`; leading zeros allowed.
std::optional<uint64_t> read_unsigned(std::string_view text, uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return value;
}

std::optional<std::string> port_number(std::string_view text) {
  auto value = read_unsigned(text, std::numeric_limits<uint16_t>::max());
  if (!value) return std::nullopt;
  return std::to_string(*value);
}

}  // namespace

std::optional<ServerAddress> parse_server_address(const std::optional<std::string>& online_host,
                                                  const std::optional<std::string>& online_port) {
  if (!online_host) return std::nullopt;
  const std::string h = trim_copy(*online_host);
  if (h.empty()) return std::nullopt;
  const std::string p = online_port ? trim_copy(*online_port) : std::string();
  const std::string default_port = p.empty() ? std::string(kDefaultGamePort) : p;

  if (h.starts_with('[')) {
    const size_t close = h.find(']');
    if (close == std::string::npos) return ServerAddress{h, default_port};
    std::string inner = h.substr(1, close - 1);
    if (!p.empty()) return ServerAddress{std::move(inner), p};
    if (close + 1 < h.size() && h[close + 1] == ':') {
      if (auto port = port_number(trim_unicode(std::string_view(h).substr(close + 2)))) {
        return ServerAddress{std::move(inner), std::move(*port)};
      }
    }
    return ServerAddress{std::move(inner), std::string(kDefaultGamePort)};
  }

  if (std::count(h.begin(), h.end(), ':') == 1) {
    const size_t colon = h.find(':');
    const std::string host_part = trim_copy(std::string_view(h).substr(0, colon));
    const std::string port_part = trim_copy(std::string_view(h).substr(colon + 1));
    auto port = port_number(port_part);
    if (!host_part.empty() && port) {
      // An entry whose port field names another port keeps its address as given.
      if (p.empty() || p == port_part) return ServerAddress{host_part, std::move(*port)};
      return ServerAddress{h, p};
    }
  }
  return ServerAddress{h, default_port};
}

std::optional<uint32_t> parse_port_value(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (value->is_number_unsigned()) {
    const auto n = value->get<uint64_t>();
    if (n <= kMax) return static_cast<uint32_t>(n);
    return std::nullopt;
  }
  if (value->is_number_integer()) {
    const auto n = value->get<int64_t>();
    if (n >= 0 && static_cast<uint64_t>(n) <= kMax) return static_cast<uint32_t>(n);
    return std::nullopt;
  }
  if (value->is_string()) {
    auto n = read_unsigned(trim_unicode(value->get_ref<const std::string&>()), kMax);
    if (n) return static_cast<uint32_t>(*n);
  }
  return std::nullopt;
}

}  // namespace launcher::game
