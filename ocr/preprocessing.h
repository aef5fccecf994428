// Image preprocessing before recognition: 8-bit gray (Rec. 709 luma), contrast stretch, a light
// Gaussian blur and deskew by an angle search over the row profile of the text. OpenCV types:
// included only by the engine, the crop and the tests.
#pragma once

#include <opencv2/core/mat.hpp>

namespace pirvo {

// The image after the switched-on steps: gray, then stretched (contrast), then blurred with
// sigma 0.5 (denoise), then turned straight (deskew). With all three off the image comes back
// unchanged in its own colour type; otherwise the result is 8-bit gray, of the same size unless
// the deskew turned it (then of the size that holds the whole turned image).
// May throw cv::Exception (the engine turns it into an inference error).
cv::Mat preprocess_image(const cv::Mat& image, bool contrast, bool denoise, bool deskew);

// 8-bit gray with the Rec. 709 weights (0.2126 R + 0.7152 G + 0.0722 B, alpha ignored). The input
// is 8-bit gray, BGR or BGRA as OpenCV decodes it.
cv::Mat to_luma(const cv::Mat& image);

// Maps the darkest value to 0 and the lightest to 255; a uniform or empty image is returned as is.
cv::Mat stretch_contrast(const cv::Mat& gray);

// Faded print evened out: each part of the page divided by its paper's brightness, then stretched
// so that the darkest ink near it becomes black. Thermal print fades most towards one edge, and
// one stretch for the whole page leaves the palest strokes there (a decimal comma, a thin digit)
// too faint for either threshold. Parts without ink darker than the paper's grain are left as
// the division gives them. 8-bit gray in, 8-bit gray of the same size out.
cv::Mat even_out_faded_ink(const cv::Mat& gray);

// The image turned by `theta` radians about its centre, a positive angle turning the content
// clockwise on the screen; bilinear samples, uncovered pixels white (255). The canvas grows to
// the bounding box of the turned image, with the old centre at the new centre.
cv::Mat rotate_gray(const cv::Mat& gray, float theta);

struct SkewEstimate {
  bool found = false;
  float angle = 0.0f;  // degrees; the content is turned this far clockwise
};

// The tilt of the text between -15 and 15 degrees, to a tenth of a degree: whole degrees first,
// then tenths around the best, on a copy of at most 1024 pixels on its longer side. Only
// text-sized marks count (borders, ruled lines and dark background do not). Nothing is found
// with too little ink or when no angle stands out (a flat score: noise, pictures).
SkewEstimate estimate_skew_angle(const cv::Mat& gray);

// How sharply the text's ink falls into rows once the image is turned back by `degrees`: how
// many ink pixels share a pixel's row on average; 0 without ink.
float score_skew_angle(const cv::Mat& gray, float degrees);

// Whether the text's lines run down the page rather than across it, as on a page turned a quarter
// either way: the ink falls into columns more sharply (at any tilt up to fifteen degrees) than into
// rows. False with too little ink to tell.
bool text_runs_down(const cv::Mat& gray);

// The ink of text-sized marks of a gray image (255 where ink): a pixel clearly darker than the
// mean of its neighbourhood, in a mark neither wider than half the image nor higher than an eighth
// of it (borders, ruled lines, pictures and dark background are no text).
cv::Mat text_ink_mask(const cv::Mat& gray);

// The image turned clockwise by `quarter_turns` quarter turns (0 to 3), exactly (no resampling).
cv::Mat turn_quarters(const cv::Mat& image, int quarter_turns);

// The rows of the page, `height` of them (the whole page when it is lower), that hold the most
// text ink: where a few lines of the page's own text can be read to tell which way up it is.
cv::Rect densest_text_band(const cv::Mat& gray, int height);

}  // namespace pirvo
