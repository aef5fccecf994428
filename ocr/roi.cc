// Document region detection on OpenCV, with its own triangle resampling (OpenCV's linear resize
// ignores most source pixels when it shrinks) and its own scan of the edge map.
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
constexpr uint32_t kBorder = 2;             // edge pixels this close to the rim are ignored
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

cv::Mat crop_image_to_roi(const cv::Mat& image) {
  const uint32_t w = static_cast<uint32_t>(image.cols), h = static_cast<uint32_t>(image.rows);
  if (w < kMinCropSide || h < kMinCropSide) return image.clone();
  std::optional<RoiBox> box = find_roi_box(image);
  if (!box) return image.clone();
  if (box->width < w / 4 || box->height < h / 4) return image.clone();
  if (box->width > uint64_t{w} * 95 / 100 && box->height > uint64_t{h} * 95 / 100) return image.clone();
  const uint32_t x = std::min(box->x, w), y = std::min(box->y, h);
  const uint32_t width = std::min(box->width, w - x), height = std::min(box->height, h - y);
  return image(cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)))
      .clone();
}

}  // namespace pirvo
