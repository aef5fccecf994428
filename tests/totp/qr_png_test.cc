// The QR image of the key URI: symbol version and level by the size rules, the PNG's exact pixel
// layout, and Debian's zbarimg reading the enrolment image back to the same URI.
#include <gtest/gtest.h>

#include <fstream>

#include <png.h>

#include "crypto/base64.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"
#include "totp/base32.h"
#include "totp/enrolment.h"
#include "totp/qr_png.h"
#include "totp/tool.h"

namespace mendavor::totp {
namespace {

constexpr std::string_view kDataUriPrefix = "data:image/png;base64,";

struct GreyImage {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = -1;
  std::vector<std::uint8_t> pixels;
};

// Reads a PNG back; the header fields come from IHDR itself, since the reader converts any
// format to grey.
GreyImage read_png(const std::vector<std::uint8_t>& png) {
  GreyImage out;
  if (png.size() < 33) return out;
  out.bit_depth = png[24];
  out.colour_type = png[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
  image.format = PNG_FORMAT_GRAY;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

std::vector<std::uint8_t> png_of_data_uri(std::string_view uri) {
  EXPECT_TRUE(uri.starts_with(kDataUriPrefix));
  return crypto::base64_decode(uri.substr(kDataUriPrefix.size())).value();
}

TEST(QrSymbol, TakesTheSmallestVersionAtLevelMAndRaisesTheLevelWithinIt) {
  // Lower-case letters go in byte mode. Byte capacities: version 1 holds 17/14/11/7 bytes at
  // L/M/Q/H, version 2 holds 32/26/20/14, version 3 holds 53/42/32/24.
  struct Case {
    std::size_t length;
    int version;
    QrLevel level;
  } cases[] = {{1, 1, QrLevel::H},  {7, 1, QrLevel::H},  {8, 1, QrLevel::Q},  {11, 1, QrLevel::Q},
               {12, 1, QrLevel::M}, {14, 1, QrLevel::M}, {15, 2, QrLevel::Q}, {20, 2, QrLevel::Q},
               {21, 2, QrLevel::M}, {26, 2, QrLevel::M}, {27, 3, QrLevel::Q}, {42, 3, QrLevel::M}};
  for (const auto& c : cases) {
    const std::string text(c.length, 'q');
    auto symbol = encode_qr(text);
    ASSERT_TRUE(symbol) << c.length;
    EXPECT_EQ(symbol->version, c.version) << c.length;
    EXPECT_EQ(symbol->level, c.level) << c.length;
    EXPECT_EQ(symbol->size, 17 + 4 * c.version);
    EXPECT_EQ(symbol->dark.size(), static_cast<std::size_t>(symbol->size * symbol->size));
  }
}

TEST(QrSymbol, RefusesTextsNoSymbolCanHold) {
  const std::string too_long(2400, 'q');  // version 40 holds 2331 bytes at level M
  const std::string_view cases[] = {"", std::string_view("otpauth\0x", 9), too_long};
  for (std::string_view text : cases) {
    auto symbol = encode_qr(text);
    ASSERT_FALSE(symbol) << text.size();
    EXPECT_TRUE(symbol.error().is(DomainError::Kind::Internal));
    EXPECT_TRUE(symbol.error().text().starts_with("QR generation failed: ")) << symbol.error().text();
  }
}

TEST(QrPng, DrawsEightPixelModulesBlackOnWhiteInsideAThirtyTwoPixelBorder) {
  const std::string uri = "otpauth://totp/Mendavor:jan?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Mendavor";
  auto symbol = encode_qr(uri);
  ASSERT_TRUE(symbol);
  auto data_uri = qr_png_data_uri(uri);
  ASSERT_TRUE(data_uri);
  const GreyImage image = read_png(png_of_data_uri(*data_uri));

  EXPECT_EQ(image.bit_depth, 8);
  EXPECT_EQ(image.colour_type, 0);  // greyscale, no alpha
  const int side = symbol->size * 8 + 64;
  ASSERT_EQ(image.width, side);
  ASSERT_EQ(image.height, side);

  int mismatches = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int mx = x / 8 - 4;
      const int my = y / 8 - 4;
      const bool inside = mx >= 0 && my >= 0 && mx < symbol->size && my < symbol->size;
      const bool dark = inside && symbol->dark[static_cast<std::size_t>(my * symbol->size + mx)];
      if (image.pixels[static_cast<std::size_t>(y * side + x)] != (dark ? 0 : 255)) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The top-left finder pattern starts right after the border.
  EXPECT_EQ(image.pixels[static_cast<std::size_t>(32 * side + 32)], 0);
  EXPECT_EQ(image.pixels[static_cast<std::size_t>(31 * side + 31)], 255);
}

TEST(Enrolment, GivesASecretOfTwentyBytesItsUriAndAnImageThatZbarimgReadsBack) {
  if (!testing::have_program("zbarimg")) MENDAVOR_SKIP_WITHOUT_TOOL() << "zbar-tools is not installed";
  testing::TempDir dir;
  struct Case {
    std::string_view user;
    std::string_view label;
  } cases[] = {
      {"jan", "jan"}, {"jan de@vries.nl", "jan%20de%40vries.nl"}, {"J\xc3\xbcrgen~x_y.z-1", "J%C3%BCrgen~x_y.z-1"}};
  for (const auto& [user, label] : cases) {
    auto enrolment = new_totp_enrolment(user);
    ASSERT_TRUE(enrolment) << user;
    EXPECT_EQ(enrolment->secret.size(), 32u);
    EXPECT_EQ(base32_decode(enrolment->secret).value().size(), 20u);
    EXPECT_EQ(enrolment->qr_uri,
              "otpauth://totp/Mendavor:" + std::string(label) + "?secret=" + enrolment->secret + "&issuer=Mendavor");

    const auto png = png_of_data_uri(enrolment->qr_image);
    const auto path = dir / "qr.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // zbarimg's stderr carries only D-Bus noise in containers.
    auto read = testing::run_tool("zbarimg --quiet --raw '" + path.string() + "' 2>/dev/null");
    ASSERT_EQ(read.status, 0) << user;
    EXPECT_EQ(read.output, enrolment->qr_uri + "\n");
  }
}

TEST(Enrolment, DrawsANewSecretEachTimeAndRefusesAUserNameWithAColon) {
  auto first = new_totp_enrolment("jan");
  auto second = new_totp_enrolment("jan");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->secret, second->secret);

  auto refused = new_totp_enrolment("jan:admin");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(DomainError::Kind::Internal));
  EXPECT_TRUE(refused.error().text().starts_with("TOTP error: ")) << refused.error().text();
}

}  // namespace
}  // namespace mendavor::totp
