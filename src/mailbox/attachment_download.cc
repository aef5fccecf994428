// Headers of a received attachment's download.
#include "mailbox/attachment_download.h"

#include <algorithm>

#include "core/text_case.h"
#include "core/validation.h"

namespace mendavor::mailbox {
namespace {

constexpr std::string_view kOpaqueType = "application/octet-stream";

bool is_printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

std::string download_content_type(std::string_view stored) {
  if (!is_printable_ascii(stored)) return std::string(kOpaqueType);
  const std::string media = lower_case_unicode(trim_white_space(stored.substr(0, stored.find(';'))));
  const bool pdf = media == "application/pdf";
  const bool image = media.starts_with("image/") && media.size() > 6 && !media.starts_with("image/svg");
  return pdf || image ? std::string(stored) : std::string(kOpaqueType);
}

std::string download_file_name(std::string_view stored) {
  std::string name;
  name.reserve(stored.size());
  for (char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || byte < 0x20 || byte == 0x7F) continue;
    name.push_back(c);
  }
  return name;
}

}  // namespace mendavor::mailbox
