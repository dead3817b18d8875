#include "game/server_address.h"

#include <gtest/gtest.h>

namespace launcher::game {
namespace {

using nlohmann::json;

TEST(ParseServerAddress, SplitsHostAndPort) {
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::optional<ServerAddress> expected;
  } cases[] = {
      {"bare host gets the default port", "play.example.org", none,
       ServerAddress{"play.example.org", "25565"}},
      {"host and port fields are trimmed", "  play.example.org\t", " 25570 ",
       ServerAddress{"play.example.org", "25570"}},
      {"own port text kept as written", "play.example.org", "+0025570",
       ServerAddress{"play.example.org", "+0025570"}},
      {"blank port field counts as none", "play.example.org", "   ",
       ServerAddress{"play.example.org", "25565"}},
      {"host:port splits", "play.example.org:25570", none,
       ServerAddress{"play.example.org", "25570"}},
      {"parts around the colon are trimmed", " play.example.org : 25570 ", none,
       ServerAddress{"play.example.org", "25570"}},
      {"plus and leading zeros come back plain", "mc.example:+00080", none,
       ServerAddress{"mc.example", "80"}},
      {"port zero is a port", "mc.example:0", none, ServerAddress{"mc.example", "0"}},
      {"port 65535 is a port", "mc.example:65535", none, ServerAddress{"mc.example", "65535"}},
      {"port above 65535 stays whole", "mc.example:65536", none,
       ServerAddress{"mc.example:65536", "25565"}},
      {"letters after the colon stay whole", "mc.example:abc", none,
       ServerAddress{"mc.example:abc", "25565"}},
      {"nothing after the colon stays whole", "mc.example:", none,
       ServerAddress{"mc.example:", "25565"}},
      {"nothing before the colon stays whole", ":25570", none, ServerAddress{":25570", "25565"}},
      {"a lone plus is no port", "mc.example:+", none, ServerAddress{"mc.example:+", "25565"}},
      {"bad port after colon keeps the own port", "mc.example:abc", "25570",
       ServerAddress{"mc.example:abc", "25570"}},
      {"same port in both splits", "mc.example:25570", "25570",
       ServerAddress{"mc.example", "25570"}},
      {"same digits differently written stay whole", "mc.example:025570", "25570",
       ServerAddress{"mc.example:025570", "25570"}},
      {"different own port keeps the address whole", "mc.example:25570", "25571",
       ServerAddress{"mc.example:25570", "25571"}},
      {"unbracketed IPv6 stays whole", "2001:db8::1", none, ServerAddress{"2001:db8::1", "25565"}},
      {"unbracketed IPv6 with own port", "2001:db8::1", "25570",
       ServerAddress{"2001:db8::1", "25570"}},
      {"bracketed IPv6 loses its brackets", "[2001:db8::1]", none,
       ServerAddress{"2001:db8::1", "25565"}},
      {"bracketed IPv6 with port", "[2001:db8::1]:25570", none,
       ServerAddress{"2001:db8::1", "25570"}},
      {"bracketed port is read like any port", "[::1]: +00080 ", none, ServerAddress{"::1", "80"}},
      {"own port wins over a bracketed port", "[2001:db8::1]:25570", "25600",
       ServerAddress{"2001:db8::1", "25600"}},
      {"bracketed with bad port gets the default", "[::1]:99999", none,
       ServerAddress{"::1", "25565"}},
      {"bracketed with other text after gets the default", "[::1]x25570", none,
       ServerAddress{"::1", "25565"}},
      {"empty brackets give an empty host", "[]", none, ServerAddress{"", "25565"}},
      {"no closing bracket keeps the bracket", "[2001:db8::1", none,
       ServerAddress{"[2001:db8::1", "25565"}},
      {"no closing bracket keeps the own port", "[2001:db8::1", "25570",
       ServerAddress{"[2001:db8::1", "25570"}},
      {"blank host gives nothing", "  \t ", "25570", std::nullopt},
      {"empty host gives nothing", "", none, std::nullopt},
      {"absent host gives nothing", none, "25570", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_server_address(c.host, c.port), c.expected) << c.name;
  }
}

TEST(ParseServerAddress, ReadsARecordsFields) {
  ServerProfile profile;
  profile.online_host = "mc.example:25570";
  EXPECT_EQ(parse_server_address(profile), (ServerAddress{"mc.example", "25570"}));
}

TEST(ParsePortValue, ReadsNumbersAndDigitTexts) {
  struct Case {
    const char* name;
    std::optional<json> value;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"JSON number", json::parse("25565"), 25565u},
      {"integer built in code", json(25565), 25565u},
      {"zero", json::parse("0"), 0u},
      {"largest 32-bit value", json::parse("4294967295"), 4294967295u},
      {"2^32", json::parse("4294967296"), std::nullopt},
      {"negative number", json::parse("-1"), std::nullopt},
      {"fraction", json::parse("25565.5"), std::nullopt},
      {"whole number written with a fraction", json::parse("25565.0"), std::nullopt},
      {"exponent", json::parse("1e3"), std::nullopt},
      {"digits between spaces", json("  25565 "), 25565u},
      {"plus and digits", json("+42"), 42u},
      {"many leading zeros", json("0000000000000000000042"), 42u},
      {"minus sign", json("-42"), std::nullopt},
      {"lone plus", json("+"), std::nullopt},
      {"lone minus", json("-"), std::nullopt},
      {"empty text", json(""), std::nullopt},
      {"blank text", json("   "), std::nullopt},
      {"digits with letters", json("12a"), std::nullopt},
      {"inner space", json("1 2"), std::nullopt},
      {"digits above 32 bits", json("4294967296"), std::nullopt},
      {"far above 64 bits", json("99999999999999999999999"), std::nullopt},
      {"largest 32-bit text", json("4294967295"), 4294967295u},
      {"boolean", json(true), std::nullopt},
      {"null", json(nullptr), std::nullopt},
      {"array", json::array({1}), std::nullopt},
      {"object", json::object({{"n", 1}}), std::nullopt},
  };
  for (const Case& c : cases) {
    const json* value = c.value ? &*c.value : nullptr;
    EXPECT_EQ(parse_port_value(value), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace launcher::game
