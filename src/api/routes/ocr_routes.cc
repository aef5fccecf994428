// The OCR module: status, extract and the supplier rules.
//
// Who may do what: the status and the rule list are reads (the list in a company the caller
// reaches). Extracting stores nothing; it is guarded by the gate, company access for the rules it
// consults and the operation limiter. Learning, deleting and dismissing a rule change the
// company's account suggestions and need "ledger.manage" in that company.
//
// The OCR settings are read for company `default`: they are installation-wide.
#include "api/routes/mounts.h"

#include <fmt/format.h>
#include "api/parse_gate.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"

#include "core/clock.h"
#include "core/validation.h"
#include "http/multipart.h"
#include "json/record.h"
#include "ocr_client/receipt_extract.h"
#include "ocr_client/supplier_rules.h"

namespace mendavor::api {

struct LearnBody {
  std::string supplier;
  std::string account_id;
  std::optional<std::uint8_t> vat_rate;
  std::optional<std::string> relation_id;
  std::optional<std::string> company_id;
};

struct DismissRuleBody {
  std::optional<std::string> company_id;
  std::string supplier_pattern;
};

struct RulesQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> supplier;
};

struct DeleteRuleQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> supplier_pattern;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::LearnBody);
MENDAVOR_JSON_RECORD(api::DismissRuleBody);
MENDAVOR_JSON_RECORD(api::RulesQuery);
MENDAVOR_JSON_RECORD(api::DeleteRuleQuery);

constexpr FieldDef<api::LearnBody> kLearnBodyFields[] = {
    field<&api::LearnBody::supplier>("supplier"),
    field<&api::LearnBody::account_id>("account_id"),
    field<&api::LearnBody::vat_rate>("vat_rate", Presence::Optional),
    field<&api::LearnBody::relation_id>("relation_id", Presence::Optional),
    field<&api::LearnBody::company_id>("company_id", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::LearnBody, kLearnBodyFields)

constexpr FieldDef<api::DismissRuleBody> kDismissRuleBodyFields[] = {
    field<&api::DismissRuleBody::company_id>("company_id", Presence::Optional),
    field<&api::DismissRuleBody::supplier_pattern>("supplier_pattern"),
};
MENDAVOR_JSON_FIELDS(api::DismissRuleBody, kDismissRuleBodyFields)

constexpr FieldDef<api::RulesQuery> kRulesQueryFields[] = {
    field<&api::RulesQuery::company_id>("company_id", Presence::Optional),
    field<&api::RulesQuery::supplier>("supplier", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::RulesQuery, kRulesQueryFields)

constexpr FieldDef<api::DeleteRuleQuery> kDeleteRuleQueryFields[] = {
    field<&api::DeleteRuleQuery::company_id>("company_id", Presence::Optional),
    field<&api::DeleteRuleQuery::supplier_pattern>("supplier_pattern", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(api::DeleteRuleQuery, kDeleteRuleQueryFields)

using namespace ocr_client;  // NOLINT(google-build-using-namespace): the records written here

MENDAVOR_JSON_RECORD(OcrStatus);
MENDAVOR_JSON_RECORD(ReceiptExtract);
MENDAVOR_JSON_RECORD(SupplierRule);

constexpr FieldDef<OcrStatus> kOcrStatusFields[] = {
    field<&OcrStatus::enabled>("enabled"),
    field<&OcrStatus::binary>("binary"),
    field<&OcrStatus::languages>("languages"),
    field<&OcrStatus::installed>("installed"),
    field<&OcrStatus::version>("version", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(OcrStatus, kOcrStatusFields)

template <auto Member>
constexpr FieldDef<ReceiptExtract> receipt_field(std::string_view name, Presence presence = Presence::Optional) {
  return field_in<&ReceiptExtract::receipt, Member>(name, presence);
}

// The receipt's amounts as text and its absent fields as null, between the source and the
// suggestion.
constexpr FieldDef<ReceiptExtract> kReceiptExtractFields[] = {
    field<&ReceiptExtract::filename>("filename"),
    field<&ReceiptExtract::source>("source"),
    receipt_field<&ParsedReceipt::date>("date"),
    receipt_field<&ParsedReceipt::total>("total"),
    receipt_field<&ParsedReceipt::vat_amount>("vat_amount"),
    receipt_field<&ParsedReceipt::vat_rate>("vat_rate"),
    receipt_field<&ParsedReceipt::subtotal>("subtotal"),
    receipt_field<&ParsedReceipt::supplier_guess>("supplier_guess"),
    receipt_field<&ParsedReceipt::total_note>("total_note"),
    receipt_field<&ParsedReceipt::vat_note>("vat_note"),
    receipt_field<&ParsedReceipt::raw_text>("raw_text", Presence::Required),
    field<&ReceiptExtract::suggested_account_id>("suggested_account_id", Presence::Optional),
    field<&ReceiptExtract::suggested_vat_rate>("suggested_vat_rate", Presence::Optional),
    field<&ReceiptExtract::suggested_relation_id>("suggested_relation_id", Presence::Optional),
    field<&ReceiptExtract::matched_pattern>("matched_pattern", Presence::Optional),
    field<&ReceiptExtract::match_times_used>("match_times_used", Presence::Optional),
    field<&ReceiptExtract::match_kind>("match_kind", Presence::Optional),
    field<&ReceiptExtract::confidence>("confidence", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(ReceiptExtract, kReceiptExtractFields)

constexpr FieldDef<SupplierRule> kSupplierRuleFields[] = {
    field<&SupplierRule::supplier_pattern>("supplier_pattern"),
    field<&SupplierRule::account_id>("account_id"),
    field<&SupplierRule::vat_rate>("vat_rate", Presence::Optional),
    field<&SupplierRule::relation_id>("relation_id", Presence::Optional),
    field<&SupplierRule::times_used>("times_used"),
    field<&SupplierRule::last_used_at>("last_used_at"),
};
MENDAVOR_JSON_FIELDS(SupplierRule, kSupplierRuleFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply ocr_status(RequestContext& ctx);
Reply extract_document_text(RequestContext& ctx);
Reply learn_supplier_rule(RequestContext& ctx);
Reply list_supplier_rules(RequestContext& ctx);
Reply delete_supplier_rule(RequestContext& ctx);
Reply dismiss_supplier_rule(RequestContext& ctx);

constexpr Permission kRuleWrite = key_in_company("ledger.manage");

// The request body limit of the extract (10 MiB, as the mobile capture): an A4 page scanned at
// 300 dpi with the grain of a real scanner measures 2.1 MB as a gray JPEG, 5.8 MB as a gray PNG
// and 9.6 MB as a colour PNG. A larger body reaches the handler cut short, and
// read_receipt_upload refuses it.
constexpr std::uint64_t kMaxUploadBytes = 10 * 1024 * 1024;
constexpr http::BodyLimit kOcrUploadLimit{kMaxUploadBytes, http::BodyLimit::Exceeded::deliver};

const Route kRoutes[] = {
    {"GET", "/status", ocr_status},
    {"POST", "/extract", extract_document_text,
     no_key("writes nothing: reads the upload and the company's supplier rules, behind the operation limiter"),
     kOcrUploadLimit},
    {"POST", "/learn", learn_supplier_rule, kRuleWrite},
    {"GET", "/rules", list_supplier_rules},
    {"DELETE", "/rules", delete_supplier_rule, kRuleWrite},
    {"POST", "/rules/dismiss", dismiss_supplier_rule, kRuleWrite},
};

struct ReceiptUpload {
  std::string_view content;  // a view into the request body
  std::string filename;
};

// The first multipart part that carries a byte, under the last file name met up to it
// ("upload.png" when none), whatever the parts are named. Failure: Import "upload error:
// {reason}" when the body was over the limit or the parts cannot be read, "No file uploaded" when
// no part carries a byte.
Result<ReceiptUpload> read_receipt_upload(std::string_view body, bool over_limit, std::string boundary) {
  if (over_limit) {
    return fail(
        DomainError::import_error(fmt::format("upload error: the body is larger than {} bytes", kMaxUploadBytes)));
  }
  std::string filename = "upload.png";
  std::optional<std::string_view> content;
  auto read = http::for_each_part(body, std::move(boundary), [&](const http::MultipartPart& part) {
    if (part.filename) filename = *part.filename;
    if (part.body.empty()) return http::PartStep::read_on;
    content = part.body;
    return http::PartStep::stop;
  });
  if (content) return ReceiptUpload{*content, std::move(filename)};
  if (!read) return fail(DomainError::import_error("upload error: " + read.error().error));
  return fail(DomainError::import_error("No file uploaded"));
}

// GET /status: {enabled, binary, languages, installed, version}, from the settings of `default`.
Reply ocr_status(RequestContext& ctx) {
  return json_response(ocr_client::ocr_status(ctx.pool()));
}

// POST /extract?company_id=: the upload's text (PDF text layer, OCR service or Tesseract), its
// receipt fields and the matching supplier rule of the company.
Reply extract_document_text(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  if (!ocr_client::ocr_enabled(ctx.pool())) return fail(DomainError::validation("error.ocr.disabled"));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto slot = TRY(ctx.enter_costly_parse(scopes::kOcrExtract));
  auto upload = TRY(read_receipt_upload(ctx.request().body, ctx.request().body_over_limit, std::move(boundary)));
  return json_response(
      TRY(ocr_client::extract_receipt(ctx.pool(), company, upload.content, std::move(upload.filename))));
}

// POST /learn: remembers the account, VAT rate and relation chosen for a supplier.
Reply learn_supplier_rule(RequestContext& ctx) {
  auto body = TRY(ctx.body<LearnBody>());
  const std::string pattern = ocr_client::normalize_supplier_text(body.supplier);
  if (pattern.empty() || trim_white_space(body.account_id).empty()) {
    return fail(DomainError::validation("supplier + account_id required"));
  }
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  TRY(ocr_client::learn_supplier_rule(ctx.pool(), company, pattern, body.account_id, body.vat_rate, body.relation_id));
  return object_response({{"status", "learned"}, {"supplier_pattern", pattern}});
}

// GET /rules?company_id=&supplier=: every rule of the company, dismissed ones too; with a
// supplier, those whose pattern overlaps its normalised text.
Reply list_supplier_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<RulesQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::string filter = query.supplier ? ocr_client::normalize_supplier_text(*query.supplier) : std::string();
  return items_response(TRY(ocr_client::list_supplier_rules(ctx.pool(), company, filter)));
}

// DELETE /rules?company_id=&supplier_pattern=: removes the rule with exactly that pattern.
Reply delete_supplier_rule(RequestContext& ctx) {
  auto query = TRY(ctx.query<DeleteRuleQuery>());
  if (!query.supplier_pattern || query.supplier_pattern->empty()) {
    return fail(DomainError::validation("supplier_pattern required"));
  }
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  if (!TRY(ocr_client::delete_supplier_rule(ctx.pool(), company, *query.supplier_pattern))) {
    return fail(DomainError::not_found("OCR rule", *query.supplier_pattern));
  }
  return object_response({{"status", "deleted"}});
}

// POST /rules/dismiss: stops suggesting the rule with exactly that pattern (it stays listed).
Reply dismiss_supplier_rule(RequestContext& ctx) {
  auto body = TRY(ctx.body<DismissRuleBody>());
  if (trim_white_space(body.supplier_pattern).empty()) {
    return fail(DomainError::validation("supplier_pattern required"));
  }
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  const std::string now = clock::now_rfc3339();
  if (!TRY(ocr_client::dismiss_supplier_rule(ctx.pool(), company, body.supplier_pattern, now))) {
    return fail(DomainError::not_found("OCR rule", body.supplier_pattern));
  }
  return object_response({{"status", "dismissed"}, {"dismissed_at", now}});
}

}  // namespace

void mount_ocr(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
