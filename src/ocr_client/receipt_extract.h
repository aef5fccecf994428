// The OCR routes' work over the installation's OCR settings (read for company `default`, since
// they are installation-wide): the engines' status, and one receipt read into its text, its fields
// and the company's matching supplier rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "ocr_client/document_text.h"
#include "ocr_client/receipt_parser.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::ocr_client {

// The settings `ocr_enabled`, `ocr_binary_path` (trimmed; "tesseract" when that leaves nothing)
// and `ocr_languages` (nld+eng), and whether the program answers with its version.
struct OcrStatus {
  bool enabled = false;
  std::string binary;
  std::string languages;
  bool installed = false;
  std::optional<std::string> version;
};

// What one extract answers: the upload's file name, where its text came from, the receipt's
// fields and the suggestion of the matching supplier rule (all absent without one).
struct ReceiptExtract {
  std::string filename;
  std::string source;
  ParsedReceipt receipt;
  std::optional<std::string> suggested_account_id;
  std::optional<std::uint8_t> suggested_vat_rate;
  std::optional<std::string> suggested_relation_id;
  std::optional<std::string> matched_pattern;
  std::optional<std::int64_t> match_times_used;
  std::optional<std::string> match_kind;
  std::optional<std::string> confidence;
};

// Whether the setting `ocr_enabled` is exactly "true".
bool ocr_enabled(storage::Pool& pool);

// Probes the Tesseract program (blocking, up to its time limit).
OcrStatus ocr_status(storage::Pool& pool);

// The text of `upload` (read_document_text over the settings, `pirvo_service_url` and
// `ocr_engine` among them), its receipt fields, and, unless `account_suggestions_enabled` is
// "false", the company's rule for the supplier it names. Failure: read_document_text's; Storage.
Result<ReceiptExtract> extract_receipt(storage::Pool& pool, std::string_view company_id, std::string_view upload,
                                       std::string filename);

}  // namespace mendavor::ocr_client
