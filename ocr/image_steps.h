// The optional image and text steps around recognition: crop to the document, preprocessing
// (contrast, denoise, deskew) and text repair. Included only by the engine (OpenCV header).
#pragma once

#include <opencv2/core/mat.hpp>

#include <string>

namespace pirvo {

// The document region of the image; the image itself when none is found.
cv::Mat crop_image_to_roi(const cv::Mat& image);

// The image after the switched-on preprocessing steps.
cv::Mat preprocess_image(const cv::Mat& image, bool contrast, bool denoise, bool deskew);

// The recognised text with letter-for-digit confusions repaired.
std::string postprocess_text(const std::string& text);

}  // namespace pirvo
