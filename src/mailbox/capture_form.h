// The form of a mobile capture, read part by part:
//
//   file, image, photo       the file: each part's bytes are appended; its file name and content
//                            type, when the part has them, replace the current ones
//   amount, category,        text, trimmed; an empty one leaves the field absent
//   receipt_date, notes
//   currency                 text, trimmed and upper-cased; an empty one keeps "EUR"
//   any other name, none     ignored
//
// A file part is checked as it comes: its type (its own, else the current one) must pass
// is_allowed_capture_content_type and its bytes may number at most kMaxCaptureFileBytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "mailbox/mailbox_store.h"

namespace mendavor::mailbox {

// The largest file part: 10 MiB.
inline constexpr std::size_t kMaxCaptureFileBytes = 10'485'760;
// The request body: a file part of the largest size with the text parts and the framing. A
// larger body reaches the handler cut short, and read_capture_form refuses it.
inline constexpr std::uint64_t kMaxCaptureBody = 11ull * 1024 * 1024;

struct CaptureForm {
  std::string content;
  std::string filename = "bon.jpg";
  std::string content_type = "application/octet-stream";
  std::string currency = "EUR";
  std::optional<std::string> amount;
  std::optional<std::string> category;
  std::optional<std::string> receipt_date;
  std::optional<std::string> notes;
};

// True for a type that starts with "image/" (at least one more character) or is exactly
// "application/octet-stream" or "application/pdf", ASCII case ignored; parameters after
// "application/pdf" make it false.
bool is_allowed_capture_content_type(std::string_view content_type);

// The form of `body`. Failure: Validation "error.mobile_capture.bad_content_type",
// "error.mobile_capture.too_large", "error.mobile_capture.no_file" (no file byte at all); Import
// "upload error: ..." (the body is over the limit, or a part's boundary or head does not read),
// "read error: ..." (a part's content has no end).
Result<CaptureForm> read_capture_form(std::string_view body, bool over_limit, std::string boundary);

// The message subject: "Mobile capture", then "{amount} {currency}" when there is an amount, then
// "({category})" when there is a category.
std::string capture_subject(const CaptureForm& form);

// The pending message a form becomes, its file bytes taken from `form`: sent by the session user
// (else "mobile") and captured by them.
MobileCapture capture_message(CaptureForm& form, std::string company_id, const std::optional<std::string>& user);

// The audit details of a stored capture of `bytes` bytes: amount=Some("12,50") category=None bytes=5.
std::string capture_audit_details(const CaptureForm& form, std::size_t bytes);

}  // namespace mendavor::mailbox
