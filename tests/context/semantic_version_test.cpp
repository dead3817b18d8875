#include "context/semantic_version.h"

#include <gtest/gtest.h>

namespace launcher::context {
namespace {

SemanticVersion v(std::string_view text) {
  Result<SemanticVersion> parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : SemanticVersion{};
}

TEST(SemanticVersion, ParsesTheWholeGrammar) {
  SemanticVersion full = v("1.20.4-rc.1+build.7");
  EXPECT_EQ(full.major, 1u);
  EXPECT_EQ(full.minor, 20u);
  EXPECT_EQ(full.patch, 4u);
  EXPECT_EQ(full.pre_release, "rc.1");
  EXPECT_EQ(full.build, "build.7");
  EXPECT_EQ(full.to_string(), "1.20.4-rc.1+build.7");
  EXPECT_EQ(v("0.2.0").to_string(), "0.2.0");
  EXPECT_EQ(v("1.0.0-x-y.0a").pre_release, "x-y.0a");
  EXPECT_EQ(v("1.0.0+001").build, "001");  // leading zeros are fine in build metadata
}

TEST(SemanticVersion, RejectsMalformedTexts) {
  for (const char* text :
       {"", "0.2", "0.2.0.1", "v0.2.0", "00.2.0", "0.02.0", "0.2.0-", "0.2.0-01", "0.2.0-a..b",
        "0.2.0+", "0.2.0+a_b", " 0.2.0", "0.2.x", "18446744073709551616.0.0"}) {
    Result<SemanticVersion> parsed = parse_semantic_version(text);
    EXPECT_FALSE(parsed.ok()) << text;
    if (!parsed.ok()) {
      EXPECT_NE(parsed.error().message().find(text), std::string::npos);
    }
  }
}

TEST(SemanticVersion, OrdersByPrecedence) {
  const char* ascending[] = {"0.1.9",      "0.2.0-alpha",  "0.2.0-alpha.1", "0.2.0-alpha.beta",
                             "0.2.0-beta", "0.2.0-beta.2", "0.2.0-beta.11", "0.2.0-rc.1",
                             "0.2.0",      "0.2.1",        "0.10.0",        "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
  EXPECT_EQ(v("0.2.0+a"), v("0.2.0+b"));  // build metadata does not count
  EXPECT_EQ(v("0.2.0"), (SemanticVersion{0, 2, 0, "", ""}));
}

}  // namespace
}  // namespace launcher::context
