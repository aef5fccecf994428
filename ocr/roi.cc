// Document region detection on OpenCV, with its own triangle resampling (OpenCV's linear resize
// ignores most source pixels when it shrinks): the paper's corners from its light region and the
// perspective warp, and the scan of the edge map for the box when no corners are found.
#include "roi.h"

#include "preprocessing.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pirvo {
namespace {

constexpr uint32_t kMaxWorkingSide = 800;
constexpr uint32_t kBorder = 2;  // edge pixels this close to the rim are ignored
constexpr uint32_t kEdgeDensityDivisor = 333;
constexpr uint32_t kMinCropSide = 200;

// The weights of one output coordinate: the source range [first, first + weights.size()).
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Taps> triangle_taps(int source, int target) {
  const float ratio = static_cast<float>(source) / static_cast<float>(target);
  const float support = std::max(1.0f, ratio);  // a shrink widens the filter, an enlargement does not
  std::vector<Taps> taps(static_cast<size_t>(target));
  for (int o = 0; o < target; ++o) {
    const float centre = (static_cast<float>(o) + 0.5f) * ratio - 0.5f;
    int first = std::max(0, static_cast<int>(std::floor(centre - support)));
    int last = std::min(source - 1, static_cast<int>(std::ceil(centre + support)));
    Taps& t = taps[static_cast<size_t>(o)];
    t.first = first;
    float sum = 0.0f;
    for (int i = first; i <= last; ++i) {
      float w = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(i) - centre) / support);
      t.weights.push_back(w);
      sum += w;
    }
    if (sum <= 0.0f) {  // cannot happen for a centre inside the image; keep the nearest pixel
      t.first = std::clamp(static_cast<int>(std::lround(centre)), 0, source - 1);
      t.weights.assign(1, 1.0f);
      continue;
    }
    for (float& w : t.weights) w /= sum;
  }
  return taps;
}

}  // namespace

WorkingSize roi_working_size(uint32_t width, uint32_t height) {
  const uint32_t longer = std::max(width, height);
  WorkingSize size;
  size.scale = longer <= kMaxWorkingSide ? 1.0f : static_cast<float>(kMaxWorkingSide) / static_cast<float>(longer);
  size.width = static_cast<uint32_t>(std::round(static_cast<float>(width) * size.scale));
  size.height = static_cast<uint32_t>(std::round(static_cast<float>(height) * size.scale));
  return size;
}

uint64_t roi_min_edge_count(uint32_t width, uint32_t height) {
  return static_cast<uint64_t>(width) * height / kEdgeDensityDivisor;
}

cv::Mat resize_triangle(const cv::Mat& image, uint32_t width, uint32_t height) {
  CV_Assert(image.depth() == CV_8U && image.channels() <= 4);
  if (image.cols == static_cast<int>(width) && image.rows == static_cast<int>(height)) return image.clone();
  const int channels = image.channels();
  cv::Mat out(static_cast<int>(height), static_cast<int>(width), image.type());
  if (image.empty() || width == 0 || height == 0) return out;
  const int w = static_cast<int>(width), h = static_cast<int>(height);

  // Per output row: the vertical pass over whole source rows (contiguous, so it vectorises), then
  // the horizontal pass of that one row. The full-size image is read once.
  const std::vector<Taps> down = triangle_taps(image.rows, h);
  const std::vector<Taps> across = triangle_taps(image.cols, w);
  const size_t source_row = static_cast<size_t>(image.cols) * static_cast<size_t>(channels);
  std::vector<float> column_sums(source_row);
  for (int y = 0; y < h; ++y) {
    const Taps& v = down[static_cast<size_t>(y)];
    std::fill(column_sums.begin(), column_sums.end(), 0.0f);
    for (size_t k = 0; k < v.weights.size(); ++k) {
      const uint8_t* src = image.ptr<uint8_t>(v.first + static_cast<int>(k));
      const float weight = v.weights[k];
      for (size_t i = 0; i < source_row; ++i) column_sums[i] += weight * static_cast<float>(src[i]);
    }
    uint8_t* dst = out.ptr<uint8_t>(y);
    for (int x = 0; x < w; ++x) {
      const Taps& t = across[static_cast<size_t>(x)];
      for (int ch = 0; ch < channels; ++ch) {
        float sum = 0.0f;
        for (size_t k = 0; k < t.weights.size(); ++k)
          sum += t.weights[k] * column_sums[static_cast<size_t>((t.first + static_cast<int>(k)) * channels + ch)];
        dst[x * channels + ch] = static_cast<uint8_t>(std::clamp(std::round(sum), 0.0f, 255.0f));
      }
    }
  }
  return out;
}

std::optional<RoiBox> roi_box_from_edges(const cv::Mat& edges, float scale) {
  CV_Assert(edges.type() == CV_8UC1);
  const uint32_t sw = static_cast<uint32_t>(edges.cols), sh = static_cast<uint32_t>(edges.rows);
  if (sw < 5 || sh < 5) return std::nullopt;
  uint64_t count = 0;
  uint32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (uint32_t y = kBorder; y + kBorder < sh; ++y) {
    const uint8_t* row = edges.ptr<uint8_t>(static_cast<int>(y));
    for (uint32_t x = kBorder; x + kBorder < sw; ++x) {
      if (row[x] == 0) continue;
      if (count == 0) {
        min_x = max_x = x;
        min_y = max_y = y;
      } else {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
      ++count;
    }
  }
  if (count < roi_min_edge_count(sw, sh) || min_x >= max_x || min_y >= max_y) return std::nullopt;
  const uint32_t mx = (max_x - min_x) / 20, my = (max_y - min_y) / 20;
  const uint32_t x0 = min_x > mx ? min_x - mx : 0, x1 = std::min(max_x + mx, sw - 1);
  const uint32_t y0 = min_y > my ? min_y - my : 0, y1 = std::min(max_y + my, sh - 1);
  const float k = 1.0f / scale;
  return RoiBox{static_cast<uint32_t>(std::floor(static_cast<float>(x0) * k)),
                static_cast<uint32_t>(std::floor(static_cast<float>(y0) * k)),
                static_cast<uint32_t>(std::ceil(static_cast<float>(x1 - x0) * k)),
                static_cast<uint32_t>(std::ceil(static_cast<float>(y1 - y0) * k))};
}

std::optional<RoiBox> find_roi_box(const cv::Mat& image) {
  const WorkingSize size = roi_working_size(static_cast<uint32_t>(image.cols), static_cast<uint32_t>(image.rows));
  if (size.width < 5 || size.height < 5) return std::nullopt;
  cv::Mat gray = to_luma(resize_triangle(image, size.width, size.height));
  // OpenCV's Canny takes the gradients of the image as given; the smoothing is ours.
  cv::Mat smoothed, edges;
  cv::GaussianBlur(gray, smoothed, cv::Size(0, 0), 1.4, 1.4, cv::BORDER_REPLICATE);
  cv::Canny(smoothed, edges, 50.0, 150.0, 3, true);
  return roi_box_from_edges(edges, size.scale);
}

namespace {

// A sheet of paper is one light region at least this share of the working image and an eighth
// of each side (a receipt photographed whole is narrow)...
constexpr double kMinPaperShare = 0.08;
// ...whose light pixels fill this share of the four-cornered outline, which in turn covers this
// share of the region's convex hull...
constexpr double kMinQuadFill = 0.85;
// ...and whose corners lie between these angles; a photo taken at a slant stays well inside.
constexpr double kMinCornerDegrees = 40.0;
constexpr double kMaxCornerDegrees = 140.0;
// Corners this close to the image's own corners (a share of the diagonal) mean the paper fills
// the image: there is no background to take away.
constexpr double kFrameCornerShare = 0.03;
// A light region this much of the image without four clear corners fills it as well.
constexpr double kFillsFrameShare = 0.90;
// Paper and background differ by at least this much gray; less is one surface.
constexpr double kMinPaperContrast = 40.0;
// Each side of the outline must be the paper's edge: along this share of it, the gray a few
// pixels inside is lighter by this much than the gray as far outside. A side along the image's
// rim is exempt (the paper runs on past it).
constexpr double kMinEdgeSupport = 0.6;
constexpr int kMinEdgeStep = 15;
constexpr float kEdgeProbe = 3.0f;
constexpr int kEdgeSamples = 40;
// The corners move this many working pixels into the paper, so no sliver of background is left
// along the edges of the warped page.
constexpr float kCornerInset = 1.5f;

// The light regions of the working copy: Otsu's threshold on a lightly blurred copy, text holes
// closed and thin bright bridges into a textured background cut.
cv::Mat light_regions(const cv::Mat& gray) {
  cv::Mat blurred, light;
  cv::GaussianBlur(gray, blurred, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
  cv::threshold(blurred, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7));
  cv::morphologyEx(light, light, cv::MORPH_CLOSE, kernel);
  cv::morphologyEx(light, light, cv::MORPH_OPEN, kernel);
  return light;
}

std::vector<cv::Point> largest_region(const cv::Mat& light) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(light, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<cv::Point> largest;
  double largest_area = 0.0;
  for (auto& contour : contours) {
    const double area = cv::contourArea(contour);
    if (area > largest_area) {
      largest_area = area;
      largest = std::move(contour);
    }
  }
  return largest;
}

// The region's convex hull simplified to four corners, trying looser tolerances in turn; empty
// when it never comes out at four.
std::vector<cv::Point> four_corners(const std::vector<cv::Point>& hull) {
  const double perimeter = cv::arcLength(hull, true);
  for (double share : {0.01, 0.02, 0.03, 0.04, 0.05}) {
    std::vector<cv::Point> corners;
    cv::approxPolyDP(hull, corners, share * perimeter, true);
    if (corners.size() == 4) return corners;
    if (corners.size() < 4) break;
  }
  return {};
}

double corner_degrees(cv::Point2d before, cv::Point2d at, cv::Point2d after) {
  const cv::Point2d a = before - at, b = after - at;
  return std::acos(std::clamp(a.dot(b) / (cv::norm(a) * cv::norm(b)), -1.0, 1.0)) * 180.0 / CV_PI;
}

bool convincing_quad(const std::vector<cv::Point>& quad, double region_area, double hull_area, cv::Size working) {
  if (!cv::isContourConvex(quad)) return false;
  const double quad_area = cv::contourArea(quad);
  // The region fills the four corners' outline and the outline covers the region: a disc or a
  // torn receipt has no four corners to warp.
  if (quad_area < kMinPaperShare * working.area() || region_area < kMinQuadFill * quad_area ||
      quad_area < kMinQuadFill * hull_area)
    return false;
  const cv::Rect bounds = cv::boundingRect(quad);
  if (bounds.width < working.width / 8 || bounds.height < working.height / 8) return false;
  for (size_t i = 0; i < 4; ++i) {
    const double degrees = corner_degrees(quad[(i + 3) % 4], quad[i], quad[(i + 1) % 4]);
    if (degrees < kMinCornerDegrees || degrees > kMaxCornerDegrees) return false;
  }
  return true;
}

bool on_rim(cv::Point2f a, cv::Point2f b, cv::Size working) {
  const float right = static_cast<float>(working.width - 1), bottom = static_cast<float>(working.height - 1);
  const auto near = [](float v, float edge) { return std::fabs(v - edge) <= 2.0f; };
  return (near(a.x, 0) && near(b.x, 0)) || (near(a.y, 0) && near(b.y, 0)) || (near(a.x, right) && near(b.x, right)) ||
         (near(a.y, bottom) && near(b.y, bottom));
}

// Whether every side of the outline runs along a step from light paper to darker background; a
// threshold led astray by shading can outline paper and lit table together, and its sides then
// cross the table with nothing to either side of them.
bool sides_on_paper_edges(const std::array<cv::Point2f, 4>& corners, const cv::Mat& gray) {
  cv::Point2f centre(0, 0);
  for (const cv::Point2f& p : corners) centre += p * 0.25f;
  const cv::Rect inside_image(0, 0, gray.cols, gray.rows);
  for (size_t i = 0; i < 4; ++i) {
    const cv::Point2f a = corners[i], b = corners[(i + 1) % 4];
    if (on_rim(a, b, gray.size())) continue;
    cv::Point2f normal(a.y - b.y, b.x - a.x);
    normal *= 1.0f / std::max(1.0f, static_cast<float>(cv::norm(normal)));
    if (normal.dot(centre - a) < 0) normal = -normal;  // pointing into the paper
    int supported = 0;
    for (int k = 0; k < kEdgeSamples; ++k) {
      const cv::Point2f on_side = a + (b - a) * ((static_cast<float>(k) + 0.5f) / kEdgeSamples);
      const cv::Point in(on_side + normal * kEdgeProbe), out(on_side - normal * kEdgeProbe);
      if (!inside_image.contains(in) || !inside_image.contains(out)) continue;
      if (gray.at<uint8_t>(in) >= gray.at<uint8_t>(out) + kMinEdgeStep) ++supported;
    }
    if (supported < kMinEdgeSupport * kEdgeSamples) return false;
  }
  return true;
}

// Top-left first (the smallest x + y), then on round the way the image shows them clockwise.
std::array<cv::Point2f, 4> ordered_corners(const std::vector<cv::Point>& quad) {
  cv::Point2f centre(0, 0);
  for (const cv::Point& p : quad) centre += cv::Point2f(p) * 0.25f;
  std::vector<cv::Point2f> points(quad.begin(), quad.end());
  std::sort(points.begin(), points.end(), [&](cv::Point2f a, cv::Point2f b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  auto top_left = std::min_element(points.begin(), points.end(),
                                   [](cv::Point2f a, cv::Point2f b) { return a.x + a.y < b.x + b.y; });
  std::rotate(points.begin(), top_left, points.end());
  return {points[0], points[1], points[2], points[3]};
}

bool corners_at_frame(const std::array<cv::Point2f, 4>& corners, cv::Size working) {
  const float w = static_cast<float>(working.width - 1), h = static_cast<float>(working.height - 1);
  const std::array<cv::Point2f, 4> frame = {cv::Point2f(0, 0), {w, 0}, {w, h}, {0, h}};
  const double tolerance = kFrameCornerShare * std::hypot(w, h);
  for (size_t i = 0; i < 4; ++i)
    if (cv::norm(corners[i] - frame[i]) > tolerance) return false;
  return true;
}

// Working-size corners moved a little towards the centre and mapped to full-size pixels.
std::array<cv::Point2f, 4> to_full_size(const std::array<cv::Point2f, 4>& corners, float scale) {
  cv::Point2f centre(0, 0);
  for (const cv::Point2f& p : corners) centre += p * 0.25f;
  std::array<cv::Point2f, 4> full;
  for (size_t i = 0; i < 4; ++i) {
    const cv::Point2f inward = centre - corners[i];
    const float length = std::max(1.0f, static_cast<float>(cv::norm(inward)));
    const cv::Point2f inset = corners[i] + inward * (kCornerInset / length);
    full[i] = (inset + cv::Point2f(0.5f, 0.5f)) / scale - cv::Point2f(0.5f, 0.5f);
  }
  return full;
}

}  // namespace

PaperOutline find_paper_outline(const cv::Mat& image) {
  const WorkingSize size = roi_working_size(static_cast<uint32_t>(image.cols), static_cast<uint32_t>(image.rows));
  if (size.width < 5 || size.height < 5) return {};
  const cv::Mat gray = to_luma(resize_triangle(image, size.width, size.height));
  double darkest = 0.0, lightest = 0.0;
  cv::minMaxLoc(gray, &darkest, &lightest);
  if (lightest - darkest < kMinPaperContrast) return {};
  const std::vector<cv::Point> region = largest_region(light_regions(gray));
  if (region.empty()) return {};
  const cv::Size working(gray.cols, gray.rows);
  std::vector<cv::Point> hull;
  cv::convexHull(region, hull);
  const double region_area = cv::contourArea(region);
  const std::vector<cv::Point> quad = four_corners(hull);
  if (quad.empty() || !convincing_quad(quad, region_area, cv::contourArea(hull), working)) {
    if (region_area >= kFillsFrameShare * working.area()) return {PaperOutline::Kind::fills_frame, {}};
    return {};
  }
  const std::array<cv::Point2f, 4> corners = ordered_corners(quad);
  if (corners_at_frame(corners, working)) return {PaperOutline::Kind::fills_frame, {}};
  if (!sides_on_paper_edges(corners, gray)) return {};
  return {PaperOutline::Kind::quad, to_full_size(corners, size.scale)};
}

cv::Mat warp_quad_to_rectangle(const cv::Mat& image, const std::array<cv::Point2f, 4>& corners) {
  const auto [top_left, top_right, bottom_right, bottom_left] = corners;
  double width = std::max(cv::norm(top_right - top_left), cv::norm(bottom_right - bottom_left));
  double height = std::max(cv::norm(bottom_left - top_left), cv::norm(bottom_right - top_right));
  // A page seen at a slant comes out at its own proportions; it never costs more memory than the
  // upload did.
  const double budget = static_cast<double>(image.cols) * image.rows;
  if (width * height > budget) {
    const double shrink = std::sqrt(budget / (width * height));
    width *= shrink;
    height *= shrink;
  }
  const int out_w = std::max(1, static_cast<int>(std::lround(width)));
  const int out_h = std::max(1, static_cast<int>(std::lround(height)));
  const std::array<cv::Point2f, 4> target = {cv::Point2f(0, 0),
                                             {static_cast<float>(out_w - 1), 0},
                                             {static_cast<float>(out_w - 1), static_cast<float>(out_h - 1)},
                                             {0, static_cast<float>(out_h - 1)}};
  const cv::Mat transform = cv::getPerspectiveTransform(corners.data(), target.data());
  cv::Mat out;
  cv::warpPerspective(image, out, transform, cv::Size(out_w, out_h), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

namespace {

// The share of the page's text a crop may leave outside: specks of noise on a scanner lid, never
// a word.
constexpr double kMaxTextOutside = 0.02;
// Text stands on paper: ink counts as text only where its surroundings are about as light as the
// paper, so the grain of a table around a photographed receipt is no text, while the words past a
// fold's shadow are.
constexpr int kSurroundBlock = 31;

uint8_t median_inside(const cv::Mat& gray, const cv::Mat& region) {
  int histogram[256] = {};
  int count = 0;
  for (int y = 0; y < gray.rows; ++y) {
    const uint8_t* g = gray.ptr<uint8_t>(y);
    const uint8_t* r = region.ptr<uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x)
      if (r[x] != 0) {
        ++histogram[g[x]];
        ++count;
      }
  }
  for (int v = 0, seen = 0; v < 256; ++v)
    if ((seen += histogram[v]) * 2 >= count) return static_cast<uint8_t>(v);
  return 255;
}

// Whether a crop to `region` (255 inside, at the working size of `image`) keeps the page's text:
// at most a speck of the text ink lies outside it. A fold's shadow across a scanned letter looks
// like the paper's edge, and a crop there would throw the text beyond it away.
bool region_keeps_text(const cv::Mat& gray, const cv::Mat& region) {
  const cv::Mat ink = text_ink_mask(gray);
  cv::Mat surround;
  cv::blur(gray, surround, cv::Size(kSurroundBlock, kSurroundBlock), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  const int paper_floor = static_cast<int>(median_inside(gray, region)) - static_cast<int>(kMinPaperContrast);
  uint64_t inside = 0, outside = 0;
  for (int y = 0; y < gray.rows; ++y) {
    const uint8_t* i = ink.ptr<uint8_t>(y);
    const uint8_t* s = surround.ptr<uint8_t>(y);
    const uint8_t* r = region.ptr<uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x) {
      if (i[x] == 0 || s[x] < paper_floor) continue;
      ++(r[x] != 0 ? inside : outside);
    }
  }
  return static_cast<double>(outside) <= kMaxTextOutside * static_cast<double>(inside + outside);
}

struct WorkingCopy {
  WorkingSize size;
  cv::Mat gray;
};

WorkingCopy working_copy(const cv::Mat& image) {
  const WorkingSize size = roi_working_size(static_cast<uint32_t>(image.cols), static_cast<uint32_t>(image.rows));
  return {size, to_luma(resize_triangle(image, size.width, size.height))};
}

bool quad_keeps_text(const WorkingCopy& copy, const std::array<cv::Point2f, 4>& corners) {
  cv::Mat region = cv::Mat::zeros(copy.gray.size(), CV_8UC1);
  std::array<cv::Point, 4> working;
  for (size_t i = 0; i < 4; ++i)
    working[i] = cv::Point(static_cast<int>(std::lround(corners[i].x * copy.size.scale)),
                           static_cast<int>(std::lround(corners[i].y * copy.size.scale)));
  cv::fillConvexPoly(region, working.data(), 4, cv::Scalar(255));
  return region_keeps_text(copy.gray, region);
}

bool box_keeps_text(const WorkingCopy& copy, const RoiBox& box) {
  cv::Mat region = cv::Mat::zeros(copy.gray.size(), CV_8UC1);
  const float s = copy.size.scale;
  const cv::Rect rect(static_cast<int>(std::floor(static_cast<float>(box.x) * s)),
                      static_cast<int>(std::floor(static_cast<float>(box.y) * s)),
                      static_cast<int>(std::ceil(static_cast<float>(box.width) * s)),
                      static_cast<int>(std::ceil(static_cast<float>(box.height) * s)));
  region(rect & cv::Rect(0, 0, region.cols, region.rows)).setTo(255);
  return region_keeps_text(copy.gray, region);
}

}  // namespace

cv::Mat crop_image_to_roi(const cv::Mat& image) {
  const uint32_t w = static_cast<uint32_t>(image.cols), h = static_cast<uint32_t>(image.rows);
  if (w < kMinCropSide || h < kMinCropSide) return image.clone();
  const PaperOutline paper = find_paper_outline(image);
  if (paper.kind == PaperOutline::Kind::fills_frame) return image.clone();
  const WorkingCopy copy = working_copy(image);
  if (paper.kind == PaperOutline::Kind::quad)
    return quad_keeps_text(copy, paper.corners) ? warp_quad_to_rectangle(image, paper.corners) : image.clone();
  std::optional<RoiBox> box = find_roi_box(image);
  if (!box) return image.clone();
  if (box->width < w / 4 || box->height < h / 4) return image.clone();
  if (box->width > uint64_t{w} * 95 / 100 && box->height > uint64_t{h} * 95 / 100) return image.clone();
  if (!box_keeps_text(copy, *box)) return image.clone();
  const uint32_t x = std::min(box->x, w), y = std::min(box->y, h);
  const uint32_t width = std::min(box->width, w - x), height = std::min(box->height, h - y);
  return image(cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)))
      .clone();
}

}  // namespace pirvo
