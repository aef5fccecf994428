// Preprocessing on OpenCV: the luma weights, blur and rotation through OpenCV calls whose
// settings pin them down; the stretch as a plain loop in 32-bit floats, so its rounding is the
// same on every machine; the skew search on a small binarised copy, so only the final rotation
// touches the full image.
#include "preprocessing.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pirvo {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDeskewThreshold = 0.5f;  // degrees; a smaller tilt is left to the reader

// The angle search works on a copy whose longer side is at most this long: text lines stay a few
// pixels high and apart, and the cost no longer grows with the upload.
constexpr int kSkewWorkingSide = 1024;
constexpr float kMaxSkewDegrees = 15.0f;
constexpr float kCoarseStep = 1.0f;
constexpr float kFineStep = 0.1f;

// The text mask: a pixel is ink where it is this much darker than the mean of its neighbourhood,
// so uneven light on a photo does not turn into ink.
constexpr int kInkBlockSize = 31;
constexpr double kInkContrast = 12.0;

// Below this many ink pixels (a speck, an empty page) there is no angle to find.
constexpr size_t kMinInkPixels = 150;

// How far the best angle's score must rise above the typical (median) score of the coarse angles:
// text lines give a sharp peak, noise and pictures a flat curve.
constexpr float kMinPeakRatio = 1.15f;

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
  const double c = std::cos(theta), s = std::sin(theta);
  // The canvas grows to hold the whole turned image: on a tilted page the text reaches into the
  // corners, and a canvas of the old size would cut those words off.
  const double w = gray.cols, h = gray.rows;
  const int out_w = static_cast<int>(std::ceil(w * std::fabs(c) + h * std::fabs(s) - 1e-6));
  const int out_h = static_cast<int>(std::ceil(w * std::fabs(s) + h * std::fabs(c) - 1e-6));
  const double cx = w * 0.5, cy = h * 0.5, out_cx = out_w * 0.5, out_cy = out_h * 0.5;
  // The forward map (content at p moves to out_centre + R(theta)(p - centre)); warpAffine inverts
  // it. OpenCV's own rotation matrix turns the other way for a positive angle.
  cv::Matx23d forward(c, -s, out_cx - c * cx + s * cy,  //
                      s, c, out_cy - s * cx - c * cy);
  cv::Mat out;
  cv::warpAffine(gray, out, forward, cv::Size(out_w, out_h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  return out;
}

namespace {

// The gray image brought down to the working size of the angle search (never up).
cv::Mat skew_working_copy(const cv::Mat& gray) {
  const int longer = std::max(gray.cols, gray.rows);
  if (longer <= kSkewWorkingSide) return gray;
  const double scale = static_cast<double>(kSkewWorkingSide) / longer;
  const cv::Size size(std::max(1, static_cast<int>(std::lround(gray.cols * scale))),
                      std::max(1, static_cast<int>(std::lround(gray.rows * scale))));
  cv::Mat small;
  cv::resize(gray, small, size, 0, 0, cv::INTER_AREA);
  return small;
}

// Ink pixels of text-sized marks. Marks wider than half the page or taller than an eighth of it
// are page borders, ruled lines, tables, dark background or pictures: their direction is not the
// text's, so they are left out of the profile.
cv::Mat text_mask(const cv::Mat& small) {
  cv::Mat ink;
  cv::adaptiveThreshold(small, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, kInkBlockSize,
                        kInkContrast);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  std::vector<uint8_t> keep(static_cast<size_t>(count), 0);
  for (int i = 1; i < count; ++i) {
    const int width = stats.at<int>(i, cv::CC_STAT_WIDTH), height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    keep[static_cast<size_t>(i)] = width <= small.cols / 2 && height <= small.rows / 8 ? 255 : 0;
  }
  for (int y = 0; y < ink.rows; ++y) {
    const int32_t* label = labels.ptr<int32_t>(y);
    uint8_t* dst = ink.ptr<uint8_t>(y);
    for (int x = 0; x < ink.cols; ++x) dst[x] = keep[static_cast<size_t>(label[x])];
  }
  return ink;
}

// The ink of the working copy as points relative to its centre, and how far the farthest point
// of the copy lies from that centre.
struct InkPoints {
  std::vector<cv::Point2f> points;
  float reach = 0.0f;
};

InkPoints ink_points(const cv::Mat& gray) {
  CV_Assert(gray.type() == CV_8UC1);
  InkPoints ink;
  if (gray.empty()) return ink;
  const cv::Mat mask = text_mask(skew_working_copy(gray));
  const float cx = static_cast<float>(mask.cols) * 0.5f, cy = static_cast<float>(mask.rows) * 0.5f;
  ink.reach = std::hypot(cx, cy) + 2.0f;
  // Each point stands somewhere inside its pixel, not on the grid: points on the grid line up in
  // rows at exactly 0 degrees and would make that angle score high on any image. A fixed seed
  // keeps the result the same on every run.
  cv::RNG rng(0x5eed);
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* row = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (row[x] == 0) continue;
      const float jitter_x = rng.uniform(-0.5f, 0.5f), jitter_y = rng.uniform(-0.5f, 0.5f);
      ink.points.emplace_back(static_cast<float>(x) - cx + jitter_x, static_cast<float>(y) - cy + jitter_y);
    }
  }
  return ink;
}

// The row profile of the ink once turned back by `degrees`, one bin per working pixel row, and
// its sharpness: the sum of the squared bins over the ink count, that is how many ink pixels on
// average share a pixel's row. Level text lines crowd the ink into few rows and score highest.
// Each point is shared between its two nearest bins by distance, so the score changes smoothly
// with the angle.
float profile_score(const InkPoints& ink, float degrees, std::vector<float>& bins) {
  if (ink.points.empty()) return 0.0f;
  const float t = degrees * kDegreesToRadians;
  const float c = std::cos(t), s = std::sin(t);
  bins.assign(static_cast<size_t>(2.0f * ink.reach) + 2, 0.0f);
  for (const cv::Point2f& p : ink.points) {
    const float row = p.y * c - p.x * s + ink.reach;  // the row the point lands on, turned by -degrees
    const auto lower = static_cast<size_t>(row);
    const float upper_share = row - static_cast<float>(lower);
    bins[lower] += 1.0f - upper_share;
    bins[lower + 1] += upper_share;
  }
  double squares = 0.0;
  for (float bin : bins) squares += static_cast<double>(bin) * bin;
  return static_cast<float>(squares / static_cast<double>(ink.points.size()));
}

struct ScoredAngle {
  float angle = 0.0f;
  float score = 0.0f;
};

// The best of `count` angles from `first` on in steps of `step`; a tie goes to the angle nearer 0,
// so a straight page is not turned by a flat score.
ScoredAngle best_angle(const InkPoints& ink, float first, float step, int count, std::vector<float>* scores) {
  std::vector<float> bins;
  ScoredAngle best{0.0f, -1.0f};
  for (int i = 0; i < count; ++i) {
    const float angle = first + step * static_cast<float>(i);
    const float score = profile_score(ink, angle, bins);
    if (scores != nullptr) scores->push_back(score);
    if (score > best.score || (score == best.score && std::fabs(angle) < std::fabs(best.angle))) best = {angle, score};
  }
  return best;
}

float median(std::vector<float> values) {
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

float score_skew_angle(const cv::Mat& gray, float degrees) {
  std::vector<float> bins;
  return profile_score(ink_points(gray), degrees, bins);
}

SkewEstimate estimate_skew_angle(const cv::Mat& gray) {
  const InkPoints ink = ink_points(gray);
  if (ink.points.size() < kMinInkPixels) return {};
  // Whole degrees over the range, then tenths within a degree either side of the best.
  const int coarse_count = static_cast<int>(2.0f * kMaxSkewDegrees / kCoarseStep) + 1;
  std::vector<float> coarse_scores;
  const ScoredAngle coarse = best_angle(ink, -kMaxSkewDegrees, kCoarseStep, coarse_count, &coarse_scores);
  const int fine_half = static_cast<int>(std::lround(kCoarseStep / kFineStep));
  const ScoredAngle fine =
      best_angle(ink, coarse.angle - kFineStep * static_cast<float>(fine_half), kFineStep, 2 * fine_half + 1, nullptr);
  const ScoredAngle& best = fine.score >= coarse.score ? fine : coarse;
  if (best.score < kMinPeakRatio * median(std::move(coarse_scores))) return {};
  const float angle = std::clamp(std::round(best.angle * 10.0f) / 10.0f, -kMaxSkewDegrees, kMaxSkewDegrees);
  return {true, angle};
}

cv::Mat text_ink_mask(const cv::Mat& gray) {
  CV_Assert(gray.type() == CV_8UC1);
  return gray.empty() ? cv::Mat(gray.size(), CV_8UC1) : text_mask(gray);
}

bool text_runs_down(const cv::Mat& gray) {
  const InkPoints ink = ink_points(gray);
  if (ink.points.size() < kMinInkPixels) return false;
  const int count = static_cast<int>(2.0f * kMaxSkewDegrees / kCoarseStep) + 1;
  const ScoredAngle across = best_angle(ink, -kMaxSkewDegrees, kCoarseStep, count, nullptr);
  const ScoredAngle down = best_angle(ink, 90.0f - kMaxSkewDegrees, kCoarseStep, count, nullptr);
  return down.score > kMinPeakRatio * across.score;
}

cv::Mat turn_quarters(const cv::Mat& image, int quarter_turns) {
  cv::Mat out;
  switch (((quarter_turns % 4) + 4) % 4) {
    case 1: cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE); return out;
    case 2: cv::rotate(image, out, cv::ROTATE_180); return out;
    case 3: cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE); return out;
    default: return image.clone();
  }
}

cv::Rect densest_text_band(const cv::Mat& gray, int height) {
  CV_Assert(gray.type() == CV_8UC1);
  if (height >= gray.rows) return {0, 0, gray.cols, gray.rows};
  const cv::Mat small = skew_working_copy(gray);
  const cv::Mat mask = text_mask(small);
  std::vector<int> ink_rows(static_cast<size_t>(mask.rows) + 1, 0);  // running sums of ink per row
  for (int y = 0; y < mask.rows; ++y)
    ink_rows[static_cast<size_t>(y) + 1] = ink_rows[static_cast<size_t>(y)] + cv::countNonZero(mask.row(y));
  const double scale = static_cast<double>(small.rows) / gray.rows;
  const int window = std::clamp(static_cast<int>(std::lround(height * scale)), 1, mask.rows);
  int best_top = 0, best_ink = -1;
  for (int top = 0; top + window <= mask.rows; ++top) {
    const int ink = ink_rows[static_cast<size_t>(top + window)] - ink_rows[static_cast<size_t>(top)];
    if (ink > best_ink) {
      best_ink = ink;
      best_top = top;
    }
  }
  const int top = std::clamp(static_cast<int>(std::lround(best_top / scale)), 0, gray.rows - height);
  return {0, top, gray.cols, height};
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
    if (skew.found && std::fabs(skew.angle) > kDeskewThreshold)
      gray = rotate_gray(gray, skew.angle * -kDegreesToRadians);
  }
  return gray;
}

namespace {

// The median of a one-channel float image, from every fifth pixel of every other row.
float sampled_median(const cv::Mat& values) {
  std::vector<float> sample;
  for (int y = 0; y < values.rows; y += 2) {
    const float* row = values.ptr<float>(y);
    for (int x = y % 5; x < values.cols; x += 5) sample.push_back(row[x]);
  }
  return sample.empty() ? 0.0f : median(std::move(sample));
}

}  // namespace

// The paper's brightness is the brightest value within a window wider than a letter's stroke;
// the ink's depth the darkest within a few lines. Sizes follow the page's shorter side, so a
// receipt and an A4 page at any resolution get windows of the same share of the page.
cv::Mat even_out_faded_ink(const cv::Mat& gray) {
  CV_Assert(gray.type() == CV_8UC1);
  if (gray.empty()) return gray.clone();
  const int side = std::min(gray.cols, gray.rows);
  const int paper_window = std::clamp(side / 30, 7, 81) | 1;
  const int ink_window = std::clamp(side / 12, 21, 301) | 1;
  cv::Mat paper;
  cv::dilate(gray, paper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(paper_window, paper_window)));
  cv::blur(paper, paper, cv::Size(paper_window, paper_window));
  cv::Mat shade, paper_f;
  gray.convertTo(shade, CV_32F);
  paper.convertTo(paper_f, CV_32F);
  cv::max(paper_f, 1.0, paper_f);
  cv::Mat ink = 1.0 - cv::min(shade / paper_f, 1.0);  // 0 on paper, up to 1 on black ink
  // The brightest grain of the paper sets its brightness, so plain paper comes out a little inked:
  // most of a page is paper, and its median is taken off. What is left of the grain, stretched with
  // the ink, would read as specks: it is smoothed, and below a share of the ink's depth it is paper.
  ink -= sampled_median(ink);
  // A page whose paper is grainier than faded print's (a noisy scan, a photo in poor light) is
  // left as it came: stretched with the faint ink, its grain would read as specks.
  constexpr double kMaxGrain =
      0.018;  // of the paper's brightness: faded thermal paper has about 0.012, a noisy scan 0.023 or more
  if (1.4826 * sampled_median(cv::abs(ink)) > kMaxGrain) return gray.clone();
  cv::max(ink, 0.0, ink);
  cv::GaussianBlur(ink, ink, cv::Size(), 0.7);
  cv::Mat depth;
  cv::dilate(ink, depth, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(ink_window, ink_window)));
  cv::GaussianBlur(depth, depth, cv::Size(), ink_window / 4.0);
  // Ink no deeper than the paper's grain is no ink: such parts keep their depth unstretched.
  constexpr double kMinInkDepth = 0.08;
  cv::max(depth, kMinInkDepth, depth);
  constexpr double kGrainShare = 0.2;
  cv::Mat share = cv::max(ink / depth - kGrainShare, 0.0) / (1.0 - kGrainShare);
  cv::Mat evened = 255.0 * (1.0 - cv::min(share, 1.0));
  cv::Mat out;
  evened.convertTo(out, CV_8U);
  return out;
}

}  // namespace pirvo
