// What the service reads from an image file before decoding it: the pixel size (what a job is
// priced by), the stated resolution, and whether transparency or wide samples are possible.
#include "image_header.h"
#include "image_bytes.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace pirvo {
namespace {

using pirvo_test::encode;
using pirvo_test::TiffTag;

// TIFF field types: a SHORT fits in the directory entry, a RATIONAL is stored behind the
// directory; tiff_block tells them apart by these numbers.
constexpr uint16_t kShort = 3, kRational = 5;
constexpr uint16_t kXResolution = 282, kResolutionUnit = 296;

TEST(ImageHeaderTest, SizeAndStatedResolutionOfEachFormat) {
  // 30 rows by 50 columns: width and height differ, so a reader that swaps them fails.
  const cv::Mat gray(30, 50, CV_8UC1, cv::Scalar(255));
  const std::string png = encode(gray, ".png");
  const std::string jpeg = encode(gray, ".jpg");
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<double> dpi;
  };
  // Pixels per metre times 0.0254 give dots per inch: 11811 becomes 299.9994, within the 0.01
  // allowed around 300. Per centimetre the factor is 2.54, so 118 becomes 299.72 and 100 becomes
  // 254. Density unit 0 and EXIF unit 1 name no length, so no resolution is expected. The first
  // EXIF case also clears the JFIF unit, so its 240 can only come from the EXIF tags.
  const Case cases[] = {
      {"png", png, std::nullopt},
      {"png with pHYs", pirvo_test::with_png_chunk(png, "pHYs", pirvo_test::phys_per_metre(11811)), 300.0},
      {"jpeg without density", pirvo_test::with_jfif_density(jpeg, 0, 1), std::nullopt},
      {"jpeg per inch", pirvo_test::with_jfif_density(jpeg, 1, 200), 200.0},
      {"jpeg per centimetre", pirvo_test::with_jfif_density(jpeg, 2, 118), 299.72},
      {"jpeg with exif",
       pirvo_test::with_exif(pirvo_test::with_jfif_density(jpeg, 0, 1),
                             {{kXResolution, kRational, 240}, {kResolutionUnit, kShort, 2}}),
       240.0},
      {"jpeg with exif per centimetre",
       pirvo_test::with_exif(jpeg, {{kXResolution, kRational, 100}, {kResolutionUnit, kShort, 3}}), 254.0},
      {"jpeg with exif without unit",
       pirvo_test::with_exif(jpeg, {{kXResolution, kRational, 72}, {kResolutionUnit, kShort, 1}}), std::nullopt},
      {"tiff",
       encode(gray, ".tiff", {cv::IMWRITE_TIFF_RESUNIT, 2, cv::IMWRITE_TIFF_XDPI, 150, cv::IMWRITE_TIFF_YDPI, 150}),
       150.0},
      {"webp", encode(gray, ".webp"), std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<PixelSize> size = header_pixel_size(c.bytes);
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, 50u) << c.name;
    EXPECT_EQ(size->height, 30u) << c.name;
    std::optional<double> dpi = stated_dpi(c.bytes);
    // Both must agree on having a value before either is dereferenced; the ASSERT leaves the test
    // at the first case that differs.
    ASSERT_EQ(dpi.has_value(), c.dpi.has_value()) << c.name;
    if (dpi) EXPECT_NEAR(*dpi, *c.dpi, 0.01) << c.name;
  }
}

// A fax in normal mode states 204 dots across and 98 down; a file that states only one resolution
// has it both ways.
TEST(ImageHeaderTest, StatedResolutionAcrossAndDown) {
  const cv::Mat gray(30, 50, CV_8UC1, cv::Scalar(255));
  const std::string png = encode(gray, ".png");
  const std::string jpeg = encode(gray, ".jpg");
  constexpr uint16_t kYResolution = 283;
  struct Case {
    const char* name;
    std::string bytes;
    double across, down;
  };
  // 8031 and 3858 pixels per metre times 0.0254 are 203.987 and 97.993. The last EXIF case has no
  // unit tag and its 200 and 100 are expected unchanged, as inches are TIFF's default.
  const Case cases[] = {
      {"png", pirvo_test::with_png_chunk(png, "pHYs", pirvo_test::phys_per_metre(8031, 3858)), 203.99, 97.99},
      {"jpeg", pirvo_test::with_jfif_density(jpeg, 1, 204, 98), 204, 98},
      {"tiff",
       encode(gray, ".tiff", {cv::IMWRITE_TIFF_RESUNIT, 2, cv::IMWRITE_TIFF_XDPI, 204, cv::IMWRITE_TIFF_YDPI, 98}), 204,
       98},
      {"jpeg exif without vertical resolution",
       pirvo_test::with_exif(jpeg, {{kXResolution, kRational, 200}, {kResolutionUnit, kShort, 2}}), 200, 200},
      {"jpeg exif", pirvo_test::with_exif(jpeg, {{kXResolution, kRational, 200}, {kYResolution, kRational, 100}}), 200,
       100},
  };
  for (const Case& c : cases) {
    const std::optional<Resolution> resolution = stated_resolution(c.bytes);
    ASSERT_TRUE(resolution) << c.name;
    EXPECT_NEAR(resolution->across, c.across, 0.01) << c.name;
    EXPECT_NEAR(resolution->down, c.down, 0.01) << c.name;
    // The single figure is the resolution across: 204 for the fax, not 98 or a mean.
    EXPECT_NEAR(*stated_dpi(c.bytes), c.across, 0.01) << c.name;
  }
}

TEST(ImageHeaderTest, ShortOrLyingHeadersGiveNoSize) {
  const cv::Mat gray(30, 50, CV_8UC1, cv::Scalar(255));
  const std::string png = encode(gray, ".png");
  const std::string jpeg = encode(gray, ".jpg");
  std::string tiff_pointing_outside = encode(gray, ".tiff");
  // Bytes 4 to 7 hold the offset of the first directory; read as little-endian they now say
  // 2147483647, far past the end of the file.
  tiff_pointing_outside.replace(4, 4, std::string("\xff\xff\xff\x7f", 4));
  // Twenty bytes of PNG end right after the width: 8 of signature, 4 of length, 4 of type and 4 of
  // width, so the height is missing.
  const std::string cases[] = {
      "",
      png.substr(0, 20),
      jpeg.substr(0, 30),  // cut before the frame header
      tiff_pointing_outside,
      "%PDF-1.4",
      std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0'),  // zero width and height
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(header_pixel_size(bytes)) << bytes.size();
    EXPECT_FALSE(stated_dpi(bytes)) << bytes.size();
  }
}

TEST(ImageHeaderTest, TransparencyAndWideSamples) {
  struct Case {
    const char* name;
    std::string bytes;
    bool alpha;
    bool wide;
  };
  const cv::Mat gray(8, 8, CV_8UC1, cv::Scalar(0));
  const std::string gray_png = encode(gray, ".png");
  // Both functions answer whether something is possible. The 8-bit gray TIFF has neither alpha nor
  // wide samples, yet true is expected for both. The tRNS case marks gray value 0 as transparent
  // in a PNG without an alpha channel.
  const Case cases[] = {
      {"gray png", gray_png, false, false},
      {"colour png", encode(cv::Mat(8, 8, CV_8UC3, cv::Scalar(0, 0, 0)), ".png"), false, false},
      {"png with alpha", encode(cv::Mat(8, 8, CV_8UC4, cv::Scalar(0, 0, 0, 0)), ".png"), true, false},
      {"png with a transparent colour", pirvo_test::with_png_chunk(gray_png, "tRNS", std::string(2, '\0')), true,
       false},
      {"16-bit png", encode(cv::Mat(8, 8, CV_16UC1, cv::Scalar(0)), ".png"), false, true},
      {"jpeg", encode(gray, ".jpg"), false, false},
      {"tiff", encode(gray, ".tiff"), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_have_alpha(c.bytes), c.alpha) << c.name;
    EXPECT_EQ(may_have_wide_samples(c.bytes), c.wide) << c.name;
  }
}

}  // namespace
}  // namespace pirvo
