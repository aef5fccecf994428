// Test support: image files built byte by byte around what OpenCV encodes, so a fixture can carry
// the header chunks a real camera or scanner writes (EXIF orientation and resolution, PNG pHYs,
// JFIF density).
#pragma once

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace pirvo_test {

std::string encode(const cv::Mat& image, const std::string& extension, const std::vector<int>& params = {});

// One first-directory TIFF tag: SHORT (type 3) or RATIONAL (type 5, value / 1).
struct TiffTag {
  uint16_t tag;
  uint16_t type;
  uint32_t value;
};
// A little-endian TIFF structure holding only these tags (in ascending tag order).
std::string tiff_block(const std::vector<TiffTag>& tags);

// The JPEG with an EXIF block of these tags right after its start marker.
std::string with_exif(const std::string& jpeg, const std::vector<TiffTag>& tags);
// The JPEG with its JFIF density set (units 0 none, 1 per inch, 2 per centimetre), across and
// down (`down` 0: the same as across).
std::string with_jfif_density(std::string jpeg, uint8_t units, uint16_t density, uint16_t down = 0);
// The PNG with a pHYs chunk (pixels per metre, unit 1) or a tRNS chunk after its header chunk.
std::string with_png_chunk(const std::string& png, const std::string& type, const std::string& data);
std::string phys_per_metre(uint32_t pixels_per_metre, uint32_t down = 0);

}  // namespace pirvo_test
