// Pass-through forms of the crop, preprocessing and text repair: the engine already calls them in
// their place and order, so the real steps slot in without touching the recognition path.
#include "image_steps.h"

namespace pirvo {

cv::Mat crop_image_to_roi(const cv::Mat& image) { return image; }

cv::Mat preprocess_image(const cv::Mat& image, bool, bool, bool) { return image; }

std::string postprocess_text(const std::string& text) { return text; }

}  // namespace pirvo
