// Query reading for the OCR routes.
#include "ocr_options.h"

#include <fmt/format.h>

namespace pirvo {
namespace {

// Returns -1 for a character that is no hex digit, so the caller can test for validity with `>= 0`
// before using the value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "%252B" gives "%2B", not "+". A "%" without two hex digits after it is
// kept as it stands: "5%" stays "5%".
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Skips the two hex digits; the loop's own increment steps past the "%".
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::expected<OcrOptions, std::string> read_ocr_options(std::string_view query) {
  OcrOptions options;
  struct BoolKey {
    std::string_view name;
    std::optional<bool> OcrOptions::*field;
  };
  static const BoolKey kBoolKeys[] = {{"crop_to_roi", &OcrOptions::crop_to_roi},
                                      {"contrast", &OcrOptions::contrast},
                                      {"denoise", &OcrOptions::denoise},
                                      {"deskew", &OcrOptions::deskew},
                                      {"postprocess", &OcrOptions::postprocess}};
  size_t start = 0;
  while (start < query.size()) {
    size_t amp = query.find('&', start);
    std::string_view pair = query.substr(start, amp == std::string_view::npos ? query.npos : amp - start);
    // Moved on before the empty-pair check, since `continue` would otherwise meet the same "&"
    // forever.
    start = amp == std::string_view::npos ? query.size() : amp + 1;
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    // The raw pair is split before decoding, so an encoded "%3D" stays inside its key or value.
    std::string key = form_decode(pair.substr(0, eq));
    // A key without "=" gets an empty value: an error for a boolean, but a set, empty profile.
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (key == "profile") {
      if (options.profile) return std::unexpected(std::string("duplicate field `profile`"));
      options.profile = value;
      continue;
    }
    for (const BoolKey& known : kBoolKeys) {
      if (key != known.name) continue;
      auto& field = options.*known.field;
      // Checked before the value, so "deskew=true&deskew=1" reports the duplicate, not the bad
      // boolean.
      if (field) return std::unexpected(fmt::format("duplicate field `{}`", known.name));
      if (value == "true")
        field = true;
      else if (value == "false")
        field = false;
      else
        return std::unexpected(fmt::format("{}: provided string was not `true` or `false`", known.name));
    }
  }
  return options;
}

StepOptions resolve_ocr_options(OcrOptions options) {
  // The match is exact, so any other profile, "Mobile" included, leaves both flags false and each
  // unset step off.
  const bool mobile = options.profile && *options.profile == "mobile";
  const bool scanner = options.profile && *options.profile == "scanner";
  StepOptions steps;
  steps.crop_to_roi = options.crop_to_roi.value_or(mobile);
  steps.contrast = options.contrast.value_or(mobile);
  steps.denoise = options.denoise.value_or(mobile || scanner);
  steps.deskew = options.deskew.value_or(mobile);
  steps.postprocess = options.postprocess.value_or(mobile || scanner);
  return steps;
}

}  // namespace pirvo
