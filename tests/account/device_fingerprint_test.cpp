#include "account/device_fingerprint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/text.h"
#include "support/temp_dir.h"

namespace launcher::account {
namespace {

using shell::builtin_default;
using shell::kDeviceSeedVariable;

std::string upper_sha256(std::string_view bytes) {
  std::string hex = testing::sha256_hex(bytes);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// Sets the seed variable for one test and puts the old value back.
class SeedVariable {
 public:
  SeedVariable() {
    if (const char* old = std::getenv(kDeviceSeedVariable.data())) old_ = old;
  }
  ~SeedVariable() {
    if (old_)
      ::setenv(kDeviceSeedVariable.data(), old_->c_str(), 1);
    else
      ::unsetenv(kDeviceSeedVariable.data());
  }
  void set(const std::string& value) { ::setenv(kDeviceSeedVariable.data(), value.c_str(), 1); }
  void unset() { ::unsetenv(kDeviceSeedVariable.data()); }

 private:
  std::optional<std::string> old_;
};

TEST(DeviceFingerprint, UnusableVariableHashesTheBuiltInSeed) {
  SeedVariable variable;
  const std::string builtin = upper_sha256(*builtin_default(kDeviceSeedVariable));
  EXPECT_EQ(builtin_default(kDeviceSeedVariable)->size(), 32u);
  variable.unset();
  EXPECT_EQ(device_fingerprint(), builtin);
  for (std::string value : {"", "  \t ", "\xff\xfe"}) {
    variable.set(value);
    EXPECT_EQ(device_fingerprint(), builtin) << value;
  }
}

TEST(DeviceFingerprint, VariableIsHashedAsSetWithItsBlanks) {
  SeedVariable variable;
  variable.set("abc");
  const std::string plain = device_fingerprint();
  EXPECT_EQ(plain, upper_sha256("abc"));
  EXPECT_EQ(device_fingerprint(), plain);
  variable.set(" abc ");
  EXPECT_EQ(device_fingerprint(), upper_sha256(" abc "));
  EXPECT_NE(device_fingerprint(), plain);
  ASSERT_EQ(plain.size(), 64u);
  EXPECT_EQ(plain.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace launcher::account
