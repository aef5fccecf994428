// The document region of a photographed receipt, found on a copy of at most 800 pixels on its
// longer side: the paper's four corners and the perspective warp to an upright rectangle, or
// else the extent of the edges plus a margin, and the crop to it when that region is worth it.
// OpenCV types: included only by the engine and the tests.
#pragma once

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace pirvo {

// A region of the full-size image in pixels; it may reach a few pixels past the right or bottom
// edge (the crop clamps it).
struct RoiBox {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The size the edge search works at: the longer side brought down to 800 pixels (never up).
struct WorkingSize {
  float scale = 1.0f;
  uint32_t width = 0;
  uint32_t height = 0;
};
WorkingSize roi_working_size(uint32_t width, uint32_t height);

// The least number of edge pixels a working image of this size needs for a box.
uint64_t roi_min_edge_count(uint32_t width, uint32_t height);

// `image` resampled to exactly width x height with a separable triangle filter whose support
// widens with the shrink factor (every source pixel counts), 8-bit with 1 to 4 channels.
cv::Mat resize_triangle(const cv::Mat& image, uint32_t width, uint32_t height);

// The box around the edge pixels of an 8-bit edge map of the working size (2-pixel border
// skipped), widened by a twentieth of its extent and mapped back by 1 / scale; nothing when the
// edges are too few or span no area.
std::optional<RoiBox> roi_box_from_edges(const cv::Mat& edges, float scale);

// Resize, luma, Canny (Gaussian sigma 1.4 first, thresholds 50 and 150), then the box.
std::optional<RoiBox> find_roi_box(const cv::Mat& image);

// The outline of a light sheet of paper on a darker or textured background, found on the
// working-size copy: the largest light region, reduced to four corners when it is convincingly a
// quadrilateral (convex, filled by the region, corners between 40 and 140 degrees, at least 8 %
// of the image and an eighth of each side, each side inside the image on a step from light paper
// to darker background). `fills_frame` when that sheet is the whole image.
struct PaperOutline {
  enum class Kind { none, fills_frame, quad };
  Kind kind = Kind::none;
  // Full-size pixels, a little inside the paper's edge: top-left, top-right, bottom-right,
  // bottom-left.
  std::array<cv::Point2f, 4> corners{};
};
PaperOutline find_paper_outline(const cv::Mat& image);

// The quadrilateral `corners` (top-left, top-right, bottom-right, bottom-left) of `image` warped
// onto an upright rectangle whose sides are the longer of each pair of opposite sides, never more
// pixels than the image has; same colour type.
cv::Mat warp_quad_to_rectangle(const cv::Mat& image, const std::array<cv::Point2f, 4>& corners);

// The image cropped to its document, or an unchanged copy. Below 200 pixels on a side: unchanged.
// A sheet of paper that fills the image: unchanged. A sheet whose four corners are found: warped
// upright to a rectangle without background. Otherwise the box around the edges, unless that
// box is under a quarter of a side or over 95 % of both sides. Either crop only when it keeps the
// page's text: more than 2 % of the text ink standing on paper outside it leaves the page as it is.
cv::Mat crop_image_to_roi(const cv::Mat& image);

}  // namespace pirvo
