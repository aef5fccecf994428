// What an image file says about itself before anything is decoded: its format, its pixel size and
// the resolution it states. Pure byte reading (no OpenCV), so the service can price a job from the
// upload alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pirvo {

enum class ImageFormat { png, jpeg, tiff, webp, unknown };

ImageFormat sniff_format(std::string_view bytes);

struct PixelSize {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t pixels() const { return width * height; }
};

// The size the header claims; nothing when it cannot be read cheaply.
std::optional<PixelSize> header_pixel_size(std::string_view bytes);

// Whether the pixels may carry transparency: a PNG with an alpha channel or a tRNS chunk, and
// any TIFF or WebP (their headers are not read that far). A JPEG never does.
bool may_have_alpha(std::string_view bytes);

// Whether samples may be 16 bits wide: a PNG of bit depth 16, and any TIFF.
bool may_have_wide_samples(std::string_view bytes);

// A resolution in dots per inch, across and down the image; they differ on a fax in normal mode
// (204 across, 98 down), whose pixels are twice as high as they are wide.
struct Resolution {
  double across = 0;
  double down = 0;
};

// The resolution the file states, both ways: PNG pHYs (per metre), JPEG JFIF density or the EXIF
// resolution, TIFF XResolution and YResolution with their unit. Nothing as for stated_dpi.
std::optional<Resolution> stated_resolution(std::string_view bytes);

// The horizontal resolution in dots per inch the file states: PNG pHYs (per metre), JPEG JFIF
// density or the EXIF resolution, TIFF XResolution with its unit. Nothing when the file states
// none, or only an aspect ratio.
std::optional<double> stated_dpi(std::string_view bytes);

}  // namespace pirvo
