// Reading the form of a mobile capture.
#include "mailbox/capture_form.h"

#include <fmt/format.h>

#include "core/text_case.h"
#include "core/validation.h"
#include "http/multipart.h"

namespace mendavor::mailbox {
namespace {

bool is_file_part(std::string_view name) {
  return name == "file" || name == "image" || name == "photo";
}

// A text part's value, trimmed; nothing when that leaves nothing (text that is no UTF-8 counts
// as empty).
std::optional<std::string> text_value(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  std::string_view text = trim_white_space(bytes);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace

bool is_allowed_capture_content_type(std::string_view content_type) {
  const std::string type = ascii_lower(content_type);
  return (type.size() >= 6 && type.starts_with("image/")) || type == "application/octet-stream" ||
         type == "application/pdf";
}

namespace {

// Appends a file part to the form; the refusal's key when its type or size is not allowed.
std::optional<std::string_view> take_file_part(const http::MultipartPart& part, CaptureForm& form) {
  const std::string_view type = part.content_type ? std::string_view(*part.content_type) : form.content_type;
  if (!is_allowed_capture_content_type(type)) return "error.mobile_capture.bad_content_type";
  if (part.body.size() > kMaxCaptureFileBytes) return "error.mobile_capture.too_large";
  form.content.append(part.body);
  if (part.filename && !part.filename->empty()) form.filename = *part.filename;
  if (part.content_type) form.content_type = *part.content_type;
  return std::nullopt;
}

}  // namespace

Result<CaptureForm> read_capture_form(std::string_view body, bool over_limit, std::string boundary) {
  if (over_limit) {
    return fail(
        DomainError::import_error(fmt::format("upload error: the body is larger than {} bytes", kMaxCaptureBody)));
  }
  CaptureForm form;
  std::optional<std::string_view> refusal;  // a file part's; stops the walk
  auto read = http::for_each_part(body, std::move(boundary), [&](const http::MultipartPart& part) {
    const std::string_view name = part.name ? std::string_view(*part.name) : std::string_view();
    if (is_file_part(name)) {
      refusal = take_file_part(part, form);
      return refusal ? http::PartStep::stop : http::PartStep::read_on;
    }
    if (name == "amount") {
      if (auto value = text_value(part.body)) form.amount = std::move(value);
    } else if (name == "currency") {
      if (auto value = text_value(part.body)) form.currency = upper_case_unicode(*value);
    } else if (name == "category") {
      if (auto value = text_value(part.body)) form.category = std::move(value);
    } else if (name == "receipt_date") {
      if (auto value = text_value(part.body)) form.receipt_date = std::move(value);
    } else if (name == "notes") {
      if (auto value = text_value(part.body)) form.notes = std::move(value);
    }
    return http::PartStep::read_on;
  });
  if (refusal) return fail(DomainError::validation(std::string(*refusal)));
  if (!read) {
    const http::MultipartFailure& failure = read.error();
    return fail(DomainError::import_error((failure.in_content ? "read error: " : "upload error: ") + failure.error));
  }
  if (form.content.empty()) return fail(DomainError::validation("error.mobile_capture.no_file"));
  return form;
}

std::string capture_subject(const CaptureForm& form) {
  std::string subject = "Mobile capture";
  if (form.amount) subject += fmt::format(" {} {}", *form.amount, form.currency);
  if (form.category) subject += fmt::format(" ({})", *form.category);
  return subject;
}

MobileCapture capture_message(CaptureForm& form, std::string company_id, const std::optional<std::string>& user) {
  return {.company_id = std::move(company_id),
          .sender = user.value_or("mobile"),
          .subject = capture_subject(form),
          .filename = form.filename,
          .content_type = form.content_type,
          .bytes = std::move(form.content),
          .amount = form.amount,
          .currency = form.currency,
          .category = form.category,
          .receipt_date = form.receipt_date,
          .notes = form.notes,
          .captured_by = user};
}

std::string capture_audit_details(const CaptureForm& form, std::size_t bytes) {
  return "amount=" + debug_optional(form.amount) + " category=" + debug_optional(form.category) +
         " bytes=" + std::to_string(bytes);
}

}  // namespace mendavor::mailbox
