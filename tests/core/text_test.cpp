#include "core/text.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(TextTest, TrimUsesUnicodeWhiteSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b\t\n", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},  // NBSP and ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not White_Space
      {"", ""},
      {" \xFF ", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(TextTest, LowerCaseIsFullUnicode) {
  EXPECT_EQ(to_lower_unicode("ABC"), "abc");
  EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");  // U+0130
  EXPECT_EQ(to_lower_unicode("\xE2\x84\xAA"), "k");      // Kelvin sign
  EXPECT_EQ(to_lower_unicode("\xD0\x9C\xD0\x9E\xD0\x94"), "\xD0\xBC\xD0\xBE\xD0\xB4");
  EXPECT_EQ(keyword_form("  Managed "), "managed");
}

TEST(TextTest, Utf8ValidityAndRepair) {
  EXPECT_TRUE(utf8_valid("h\xC3\xA9llo"));
  EXPECT_FALSE(utf8_valid("\xC0\xAF"));          // overlong
  EXPECT_FALSE(utf8_valid("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(utf8_valid("\xE2\x82"));          // truncated
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(TextTest, Hex) {
  const unsigned char b[] = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(hex_lower(b, 3), "00ab7f");
  EXPECT_EQ(hex_upper(b, 3), "00AB7F");
}

}  // namespace
}  // namespace launcher
