// libFuzzer target for the OCR service's image path before the engine: format sniffing, the
// header's size, resolution and transparency, the memory estimate, decoding and the shrink to the
// recognition limits.
//
// Properties checked on every input, besides "no crash, no sanitizer report": an upload that
// decodes gives a page the engine can hold (both sides within kMaxRecognitionSide, at least one
// pixel), and an upload whose memory cannot be estimated never decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine.h"
#include "image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  (void)pirvo::sniff_format(image);
  (void)pirvo::stated_dpi(image);
  (void)pirvo::may_have_alpha(image);
  (void)pirvo::may_have_wide_samples(image);
  const auto estimate = pirvo::estimated_recognition_bytes(image);
  const auto page = pirvo::recognition_size(image);
  if (!page) {
    if (page.error().display().empty()) std::abort();
    return 0;
  }
  const auto max_side = static_cast<std::uint64_t>(pirvo::kMaxRecognitionSide);
  if (page->width < 1 || page->height < 1 || page->width > max_side || page->height > max_side) std::abort();
  if (!estimate) std::abort();
  return 0;
}
