// Base32 as the secrets use it: RFC 4648 vectors without padding, and the texts the decoder must
// refuse rather than read as some other key.
#include <gtest/gtest.h>

#include "crypto/random.h"
#include "totp/base32.h"

namespace mendavor::totp {
namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Base32, EncodesAndDecodesTheRfcVectorsWithoutPadding) {
  struct Case {
    std::string_view plain;
    std::string_view encoded;
  } cases[] = {{"", ""},
               {"f", "MY"},
               {"fo", "MZXQ"},
               {"foo", "MZXW6"},
               {"foob", "MZXW6YQ"},
               {"fooba", "MZXW6YTB"},
               {"foobar", "MZXW6YTBOI"},
               {"12345678901234567890", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base32_encode(bytes(c.plain)), c.encoded);
    auto decoded = base32_decode(c.encoded);
    ASSERT_TRUE(decoded) << c.encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
  }
}

TEST(Base32, RoundTripsRandomBytesOfEveryLengthUpToFortyOne) {
  for (std::size_t length = 0; length <= 41; ++length) {
    auto data = crypto::random_bytes(length);
    ASSERT_TRUE(data);
    const std::string text = base32_encode(*data);
    EXPECT_EQ(text.size(), (length * 8 + 4) / 5);
    auto back = base32_decode(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, *data);
  }
}

TEST(Base32, RefusesLowerCasePaddingForeignBytesImpossibleLengthsAndStrayBits) {
  struct Case {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"mzxw6", "invalid byte 0x6d at offset 0"},
      {"MZXW6ytb", "invalid byte 0x79 at offset 5"},
      {"MZXW6===", "invalid byte 0x3d at offset 5"},
      {"MZXW 6", "invalid byte 0x20 at offset 4"},
      {"MZXW6\n", "invalid byte 0x0a at offset 5"},
      {"MZ1W", "invalid byte 0x31 at offset 2"},
      {"MZ8W", "invalid byte 0x38 at offset 2"},
      {"MZ\xc3\x84W", "invalid byte 0xc3 at offset 2"},
      {std::string_view("MZ\0W", 4), "invalid byte 0x00 at offset 2"},
      {"M", "invalid length 1"},
      {"MZX", "invalid length 3"},
      {"MZXW6Y", "invalid length 6"},
      {"MZXW6YTBM", "invalid length 9"},
      {"MZ", "non-zero trailing bits"},  // "f" is "MY": the last 2 bits must be zero
      {"MZXR", "non-zero trailing bits"},
      {"MZXW7", "non-zero trailing bits"},
  };
  for (const auto& c : cases) {
    auto decoded = base32_decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_TRUE(decoded.error().is(DomainError::Kind::Validation));
    EXPECT_EQ(decoded.error().text(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace mendavor::totp
