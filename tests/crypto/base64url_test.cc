// Unpadded base64url: round trips, and the texts the strict decoder refuses.
#include "crypto/base64url.h"

#include <gtest/gtest.h>

namespace mendavor::crypto {
namespace {

TEST(Base64UrlTest, EncodesWithoutPaddingInTheUrlAlphabet) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(base64url_encode(bytes), text);
    auto decoded = base64url_decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes);
  }
}

TEST(Base64UrlTest, RefusesPaddingForeignCharactersAndNonCanonicalTexts) {
  // Padding, the standard alphabet's "+" and "/", blanks, an impossible length, and unused bits
  // that are not zero ("Zh" would read as "f" too).
  for (std::string_view text : {"Zg==", "Zm9v+A", "Zm9v/A", "Zm 9v", "Z", "Zh", "Zm9="}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64url_decode(text));
  }
}

}  // namespace
}  // namespace mendavor::crypto
