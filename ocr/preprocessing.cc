// Preprocessing on OpenCV: the luma weights, blur and rotation through OpenCV calls whose
// settings pin them down; the stretch and the skew score as plain loops in 32-bit floats, so
// their rounding is the same on every machine.
#include "preprocessing.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pirvo {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDeskewThreshold = 0.5f;  // degrees; whole-degree angles below it are left alone
constexpr float kMinBestScore = 1000000.0f;
constexpr float kMinScoreRatio = 1.15f;
constexpr int kSampleStep = 4;

// Truncation toward zero, saturating at the limits, NaN giving 0.
int32_t truncate_to_i32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

cv::Mat to_luma(const cv::Mat& image) {
  CV_Assert(image.depth() == CV_8U);
  if (image.channels() == 1) return image.clone();
  cv::Mat gray;
  if (image.empty()) return cv::Mat(image.rows, image.cols, CV_8UC1);
  // OpenCV keeps colour as B, G, R(, A); cvtColor would use the Rec. 601 weights.
  if (image.channels() == 3) {
    cv::transform(image, gray, cv::Matx13f(0.0722f, 0.7152f, 0.2126f));
  } else {
    CV_Assert(image.channels() == 4);
    cv::transform(image, gray, cv::Matx14f(0.0722f, 0.7152f, 0.2126f, 0.0f));
  }
  return gray;
}

cv::Mat stretch_contrast(const cv::Mat& gray) {
  CV_Assert(gray.type() == CV_8UC1);
  if (gray.empty()) return gray.clone();
  uint8_t lo = 255, hi = 0;
  for (int y = 0; y < gray.rows; ++y) {
    const uint8_t* row = gray.ptr<uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x) {
      lo = std::min(lo, row[x]);
      hi = std::max(hi, row[x]);
    }
  }
  if (lo >= hi) return gray.clone();
  std::array<uint8_t, 256> table{};
  const float range = static_cast<float>(hi - lo);
  for (int v = lo; v <= 255; ++v) {
    float scaled = static_cast<float>(v - lo) * 255.0f / range;
    table[v] = static_cast<uint8_t>(std::clamp(std::round(scaled), 0.0f, 255.0f));  // half away from zero
  }
  cv::Mat out(gray.size(), CV_8UC1);
  for (int y = 0; y < gray.rows; ++y) {
    const uint8_t* in = gray.ptr<uint8_t>(y);
    uint8_t* dst = out.ptr<uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x) dst[x] = table[in[x]];
  }
  return out;
}

cv::Mat rotate_gray(const cv::Mat& gray, float theta) {
  if (gray.empty()) return gray.clone();
  const float cx = static_cast<float>(gray.cols) * 0.5f, cy = static_cast<float>(gray.rows) * 0.5f;
  const double c = std::cos(theta), s = std::sin(theta);
  // The forward map (content at p moves to centre + R(theta)(p - centre)); warpAffine inverts it.
  // OpenCV's own rotation matrix turns the other way for a positive angle.
  cv::Matx23d forward(c, -s, cx - c * cx + s * cy,  //
                      s, c, cy - s * cx - c * cy);
  cv::Mat out;
  cv::warpAffine(gray, out, forward, gray.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  return out;
}

float score_skew_angle(const cv::Mat& gray, float degrees) {
  CV_Assert(gray.type() == CV_8UC1);
  const float t = degrees * kDegreesToRadians;
  const float c = std::cos(t), s = std::sin(t);
  const uint32_t w = static_cast<uint32_t>(gray.cols), h = static_cast<uint32_t>(gray.rows);
  const uint64_t bin_count = static_cast<uint64_t>(std::fabs(s) * static_cast<float>(w)) + h + 1;
  std::vector<uint64_t> bins(bin_count, 0);
  const float cx = static_cast<float>(w) * 0.5f, cy = static_cast<float>(h) * 0.5f;
  for (uint32_t y = 0; y < h; y += kSampleStep) {
    const uint8_t* row = gray.ptr<uint8_t>(static_cast<int>(y));
    for (uint32_t x = 0; x < w; x += kSampleStep) {
      const float r = (static_cast<float>(y) - cy) * c - (static_cast<float>(x) - cx) * s + cy;
      int64_t index = std::max<int32_t>(truncate_to_i32(r), 0);  // above the top edge: bin 0
      if (static_cast<uint64_t>(index) < bin_count) bins[static_cast<size_t>(index)] += 255u - row[x];
    }
  }
  uint64_t total = 0;
  for (uint64_t bin : bins) total += bin;
  if (total == 0) return 0.0f;
  const float n = static_cast<float>(bin_count);
  const float mean = static_cast<float>(total) / n;
  float sum = 0.0f;
  for (uint64_t bin : bins) {
    const float d = static_cast<float>(bin) - mean;
    sum += d * d;
  }
  return sum / n;
}

SkewEstimate estimate_skew_angle(const cv::Mat& gray) {
  struct Candidate {
    float angle;
    float score;
  };
  std::vector<Candidate> candidates;
  for (int a = -10; a <= 10; ++a) {
    const float angle = static_cast<float>(a);
    candidates.push_back({angle, score_skew_angle(gray, angle)});
  }
  // Equal scores keep the ascending order of their angles: the more negative angle wins a tie.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  const Candidate& best = candidates[0];
  const Candidate& second = candidates[1];
  const bool found = best.score >= kMinBestScore && second.score != 0.0f && best.score / second.score >= kMinScoreRatio;
  return {found, best.angle};
}

cv::Mat preprocess_image(const cv::Mat& image, bool contrast, bool denoise, bool deskew) {
  cv::Mat gray;
  if (contrast || denoise) {
    gray = to_luma(image);
    if (contrast) gray = stretch_contrast(gray);
    if (denoise && !gray.empty()) {
      cv::Mat blurred;
      cv::GaussianBlur(gray, blurred, cv::Size(3, 3), 0.5, 0.5, cv::BORDER_REPLICATE);
      gray = blurred;
    }
  } else if (!deskew) {
    return image.clone();
  } else {
    gray = to_luma(image);
  }
  if (deskew) {
    SkewEstimate skew = estimate_skew_angle(gray);
    if (skew.found && std::fabs(skew.angle) > kDeskewThreshold) gray = rotate_gray(gray, skew.angle * -kDegreesToRadians);
  }
  return gray;
}

}  // namespace pirvo
