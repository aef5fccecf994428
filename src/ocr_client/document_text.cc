// The text source of an upload: the PDF ways first, then the engine choice.
#include "ocr_client/document_text.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "core/validation.h"
#include "json/json.h"
#include "json/value.h"
#include "ocr_client/ocr_engines.h"
#include "ocr_client/pdf_reading.h"
#include "ocr_client/unicode_text.h"

namespace mendavor::ocr_client {
namespace {

constexpr std::string_view kLogTarget = "mendavor::ocr_client";
constexpr std::string_view kPageBreak = "\n\n--- page break ---\n\n";

// The joined texts of a batch answer: its `items` (or `results`) whose `text` is a string.
std::optional<std::string> batch_text(const json::Value& answer) {
  const json::Value* items = answer.is_object() ? answer.find("items") : nullptr;
  if (items == nullptr || !items->is_array()) items = answer.is_object() ? answer.find("results") : nullptr;
  if (items == nullptr || !items->is_array()) return std::nullopt;
  std::vector<std::string_view> texts;
  for (const json::Value& item : items->as_array()) {
    const json::Value* text = item.is_object() ? item.find("text") : nullptr;
    if (text != nullptr && text->is_string()) texts.push_back(text->as_string());
  }
  bool any = false;
  for (std::string_view text : texts) any = any || !is_blank(text);
  if (!any) return std::nullopt;
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += kPageBreak;
    joined += texts[i];
  }
  return joined;
}

// The text layer, else the OCR service's reading of the JPEG images; nothing when neither gives
// a text (every failure here only means the next way is tried).
std::optional<DocumentText> pdf_text(std::string_view pdf, const OcrSettings& settings) {
  if (auto layer = extract_pdf_text(pdf); layer && trim_white_space(*layer).size() >= kMinPdfTextBytes) {
    return DocumentText{std::move(*layer), "pdf"};
  }
  auto images = extract_pdf_jpeg_images(pdf);
  if (!images || images->empty()) return std::nullopt;
  std::vector<BatchItem> items;
  items.reserve(images->size());
  for (std::size_t i = 0; i < images->size(); ++i) {
    items.push_back({fmt::format("page-{}.jpg", i + 1), std::move((*images)[i])});
  }
  auto answer = ocr_batch_via_service(settings.service_url, items);
  if (!answer) {
    log::at(log::Level::info, kLogTarget, "pirvo batch on PDF images failed: {}", answer.error());
    return std::nullopt;
  }
  auto text = batch_text(*answer);
  if (!text) return std::nullopt;
  return DocumentText{std::move(*text), "pdf-images"};
}

Result<DocumentText> tesseract_text(std::string_view upload, std::string_view filename, const OcrSettings& settings) {
  auto text = ocr_via_tesseract(settings.program, upload, filename, settings.languages);
  if (!text) {
    log::at(log::Level::info, kLogTarget, "tesseract failed: {}", text.error());
    return fail(DomainError::import_error("OCR failed: " + failure_reason(text.error())));
  }
  return DocumentText{std::move(*text), "tesseract"};
}

// What the service itself said when it refused an upload: its status and the message of its
// error body ("pirvo returned 400 Bad Request: {"error_key":...,"message":"..."}").
struct ServiceRefusal {
  int status = 0;
  std::optional<std::string> message;
};

std::optional<ServiceRefusal> service_refusal(std::string_view failure) {
  constexpr std::string_view kReturned = "pirvo returned ";
  if (!failure.starts_with(kReturned) || failure.size() < kReturned.size() + 3) return std::nullopt;
  ServiceRefusal refusal;
  for (char c : failure.substr(kReturned.size(), 3)) {
    if (c < '0' || c > '9') return std::nullopt;
    refusal.status = refusal.status * 10 + (c - '0');
  }
  const std::size_t body = failure.find(": ");
  if (body == std::string_view::npos) return refusal;
  auto answer = json::parse(failure.substr(body + 2));
  const json::Value* message = answer && answer->is_object() ? answer->find("message") : nullptr;
  if (message != nullptr && message->is_string() && !message->as_string().empty())
    refusal.message = message->as_string();
  return refusal;
}

// The service's failure in its own class: an upload it refused (4xx) is the upload's fault and
// answered as such with the service's reason; a service that failed, is busy or cannot be reached
// is the peer's (502).
DomainError service_failure(std::string_view failure) {
  const std::optional<ServiceRefusal> refusal = service_refusal(failure);
  const std::string reason =
      "pirvo failed: " + (refusal && refusal->message ? *refusal->message : failure_reason(failure));
  if (refusal && refusal->status >= 400 && refusal->status < 500) return DomainError::import_error(reason);
  return DomainError::peer_failed("error.ocr.service_failed", reason);
}

Result<DocumentText> engine_text(std::string_view upload, std::string_view filename, const OcrSettings& settings) {
  if (settings.engine == "tesseract") {
    auto probe = probe_tesseract_version(settings.program);
    if (!probe) {
      log::at(log::Level::info, kLogTarget, "tesseract probe failed: {}", probe.error());
      return fail(DomainError::validation("error.ocr.binary_missing|reason=" + failure_reason(probe.error())));
    }
    return tesseract_text(upload, filename, settings);
  }
  auto text = ocr_via_service(settings.service_url, upload, filename);
  if (text) return DocumentText{std::move(*text), "pirvo"};
  log::at(log::Level::info, kLogTarget, "pirvo unavailable: {}", text.error());
  if (settings.engine == "pirvo") return fail(service_failure(text.error()));
  auto probe = probe_tesseract_version(settings.program);
  if (!probe) {
    log::at(log::Level::info, kLogTarget, "tesseract probe failed: {}", probe.error());
    // The error key's parameters are separated by '&' (api/error_response.h).
    return fail(DomainError::validation(fmt::format("error.ocr.no_engine_available|pirvo={}&tesseract={}",
                                                    failure_reason(text.error()), failure_reason(probe.error()))));
  }
  return tesseract_text(upload, filename, settings);
}

}  // namespace

Result<DocumentText> read_document_text(std::string_view upload, std::string_view filename,
                                        const OcrSettings& settings) {
  if (upload.starts_with("%PDF-")) {
    if (auto text = pdf_text(upload, settings)) return std::move(*text);
  }
  return engine_text(upload, filename, settings);
}

}  // namespace mendavor::ocr_client
