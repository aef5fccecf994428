/*
 * Reads the stored OCR settings afresh on each call, and from them either probes the Tesseract
 * program or turns one upload into text, then receipt fields, then a supplier suggestion. Settings
 * come from company `default`, while supplier rules are looked up for the caller's own company.
 * Nothing is kept between calls.
 */
#include "ocr_client/receipt_extract.h"

#include "core/validation.h"
#include "ocr_client/ocr_engines.h"
#include "ocr_client/supplier_rules.h"
#include "storage/settings.h"

namespace mendavor::ocr_client {
namespace {

std::string setting(storage::Pool& pool, std::string_view key, std::string_view fallback) {
  return storage::get_setting(pool, "default", key, fallback);
}

// A path of blanks alone counts as unset. `path` is a view into `value`, so the result is copied
// out before `value` goes.
std::string tesseract_program(storage::Pool& pool) {
  const std::string value = setting(pool, "ocr_binary_path", "");
  std::string_view path = trim_white_space(value);
  return path.empty() ? std::string("tesseract") : std::string(path);
}

void add_suggestion(ReceiptExtract& extract, SupplierRuleMatch match) {
  extract.suggested_account_id = std::move(match.account_id);
  extract.suggested_vat_rate = match.vat_rate;
  extract.suggested_relation_id = std::move(match.relation_id);
  extract.matched_pattern = std::move(match.supplier_pattern);
  extract.match_times_used = match.times_used;
  extract.match_kind = std::move(match.match_kind);
  extract.confidence = std::move(match.confidence);
}

}  // namespace

bool ocr_enabled(storage::Pool& pool) {
  return setting(pool, "ocr_enabled", "false") == "true";
}

OcrStatus ocr_status(storage::Pool& pool) {
  OcrStatus status{.enabled = ocr_enabled(pool),
                   .binary = tesseract_program(pool),
                   .languages = setting(pool, "ocr_languages", "nld+eng")};
  // Probed even when OCR is disabled; without an answer `installed` stays false and `version`
  // empty.
  if (auto version = probe_tesseract_version(status.binary)) {
    status.installed = true;
    status.version = std::move(*version);
  }
  return status;
}

Result<ReceiptExtract> extract_receipt(storage::Pool& pool, std::string_view company_id, std::string_view upload,
                                       std::string filename) {
  const OcrSettings settings{.program = tesseract_program(pool),
                             .languages = setting(pool, "ocr_languages", "nld+eng"),
                             .service_url = setting(pool, "pirvo_service_url", kDefaultServiceUrl),
                             .engine = setting(pool, "ocr_engine", "auto")};
  // Must come before `filename` is moved into the extract below.
  auto text = TRY(read_document_text(upload, filename, settings));
  ReceiptExtract extract{
      .filename = std::move(filename), .source = std::move(text.source), .receipt = parse_receipt_text(text.text)};
  // Any value but "false" leaves suggestions on, whereas `ocr_enabled` needs exactly "true".
  if (setting(pool, "account_suggestions_enabled", "true") != "false" && extract.receipt.supplier_guess) {
    // No matching rule leaves the suggestion fields absent; a failed lookup fails the whole
    // extract, though the text was read.
    if (auto match = TRY(match_supplier_rule(pool, company_id, extract.receipt.supplier_guess))) {
      add_suggestion(extract, std::move(*match));
    }
  }
  return extract;
}

}  // namespace mendavor::ocr_client
