// Image preprocessing before recognition: 8-bit gray (Rec. 709 luma), contrast stretch, a light
// Gaussian blur and deskew by a whole-degree angle search. OpenCV types: included only by the
// engine, the crop and the tests.
#pragma once

#include <opencv2/core/mat.hpp>

namespace pirvo {

// The image after the switched-on steps: gray, then stretched (contrast), then blurred with
// sigma 0.5 (denoise), then turned straight (deskew). With all three off the image comes back
// unchanged in its own colour type; otherwise the result is 8-bit gray of the same size.
// May throw cv::Exception (the engine turns it into an inference error).
cv::Mat preprocess_image(const cv::Mat& image, bool contrast, bool denoise, bool deskew);

// 8-bit gray with the Rec. 709 weights (0.2126 R + 0.7152 G + 0.0722 B, alpha ignored). The input
// is 8-bit gray, BGR or BGRA as OpenCV decodes it.
cv::Mat to_luma(const cv::Mat& image);

// Maps the darkest value to 0 and the lightest to 255; a uniform or empty image is returned as is.
cv::Mat stretch_contrast(const cv::Mat& gray);

// The image turned by `theta` radians about (w / 2, h / 2), a positive angle turning the content
// clockwise on the screen; bilinear samples, uncovered pixels white (255). Same size.
cv::Mat rotate_gray(const cv::Mat& gray, float theta);

struct SkewEstimate {
  bool found = false;
  float angle = 0.0f;  // degrees; the content is turned this far clockwise
};

// The best of the whole-degree angles -10..10, when it stands out clearly (score at least
// 1,000,000 and at least 1.15 times the runner-up, which must not be 0).
SkewEstimate estimate_skew_angle(const cv::Mat& gray);

// How sharply the ink falls into rows once the image is turned back by `degrees`: the variance
// of a row profile sampled at every fourth row and column.
float score_skew_angle(const cv::Mat& gray, float degrees);

}  // namespace pirvo
