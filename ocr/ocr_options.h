// The query options of the OCR routes and how a profile fills them in.
#pragma once

#include "engine.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace pirvo {

struct OcrOptions {
  std::optional<std::string> profile;
  std::optional<bool> crop_to_roi;
  std::optional<bool> contrast;
  std::optional<bool> denoise;
  std::optional<bool> deskew;
  std::optional<bool> postprocess;
};

// Reads an application/x-www-form-urlencoded query. Unknown keys are skipped; a boolean must be
// exactly "true" or "false" and a known key may occur once. The error is the description that
// follows "Failed to deserialize query string: ".
std::expected<OcrOptions, std::string> read_ocr_options(std::string_view query);

// Each step takes its explicit value, else its profile default ("mobile": all five; "scanner":
// denoise and postprocess).
StepOptions resolve_ocr_options(OcrOptions options);

}  // namespace pirvo
