// The OCR module: status, extract and the supplier rules.
//
// Who may do what: the status and the rule list are reads (the list in a company the caller
// reaches). Extracting stores nothing; it is guarded by the gate, company access for the rules it
// consults and the operation limiter. Learning, deleting and dismissing a rule change the
// company's account suggestions and need "ledger.manage" in that company.
//
// The OCR settings are read for company `default`: they are installation-wide.
#include "api/routes/mounts.h"

#include "api/parse_gate.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "api/routes/ocr/receipt_upload.h"
#include "core/clock.h"
#include "core/validation.h"
#include "http/multipart.h"
#include "json/optional_member.h"
#include "json/record.h"
#include "ocr_client/document_text.h"
#include "ocr_client/ocr_engines.h"
#include "ocr_client/receipt_parser.h"
#include "ocr_client/supplier_rules.h"
#include "ocr_client/unicode_text.h"
#include "storage/settings.h"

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

const Route kRoutes[] = {
    {"GET", "/status", ocr_status},
    {"POST", "/extract", extract_document_text,
     no_key("writes nothing: reads the upload and the company's supplier rules, behind the operation limiter"),
     ocr_routes::kUploadLimit},
    {"POST", "/learn", learn_supplier_rule, kRuleWrite},
    {"GET", "/rules", list_supplier_rules},
    {"DELETE", "/rules", delete_supplier_rule, kRuleWrite},
    {"POST", "/rules/dismiss", dismiss_supplier_rule, kRuleWrite},
};

std::string setting(const RequestContext& ctx, std::string_view key, std::string_view fallback) {
  return storage::get_setting(ctx.pool(), "default", key, fallback);
}

// `ocr_binary_path` trimmed; "tesseract" (looked up on PATH) when that leaves nothing.
std::string tesseract_program(const RequestContext& ctx) {
  const std::string value = setting(ctx, "ocr_binary_path", "");
  std::string_view path = trim_white_space(value);
  return path.empty() ? std::string("tesseract") : std::string(path);
}

using json::optional_member;

std::optional<std::int64_t> rate_of(std::optional<std::uint8_t> rate) {
  return rate ? std::optional<std::int64_t>(*rate) : std::nullopt;
}

// GET /status: {enabled, binary, languages, installed, version}, from the settings of `default`.
Reply ocr_status(RequestContext& ctx) {
  const bool enabled = setting(ctx, "ocr_enabled", "false") == "true";
  const std::string program = tesseract_program(ctx);
  const std::string languages = setting(ctx, "ocr_languages", "nld+eng");
  auto version = ocr_client::probe_tesseract_version(program);
  json::Writer w;
  w.begin_object();
  w.key("enabled");
  w.boolean(enabled);
  w.string_member("binary", program);
  w.string_member("languages", languages);
  w.key("installed");
  w.boolean(version.has_value());
  optional_member(w, "version", version ? std::optional<std::string>(*version) : std::nullopt);
  w.end_object();
  return json_text_response(std::move(w).take());
}

void write_extract_answer(json::Writer& w, const ocr_routes::ReceiptUpload& upload,
                          const ocr_client::DocumentText& text, const ocr_client::ParsedReceipt& receipt,
                          const std::optional<ocr_client::SupplierRuleMatch>& match) {
  w.begin_object();
  w.string_member("filename", upload.filename);
  w.string_member("source", text.source);
  ocr_client::write_receipt_members(w, receipt);
  optional_member(w, "suggested_account_id", match ? std::optional<std::string>(match->account_id) : std::nullopt);
  optional_member(w, "suggested_vat_rate", match ? rate_of(match->vat_rate) : std::nullopt);
  optional_member(w, "suggested_relation_id", match ? match->relation_id : std::nullopt);
  optional_member(w, "matched_pattern", match ? std::optional<std::string>(match->supplier_pattern) : std::nullopt);
  optional_member(w, "match_times_used", match ? std::optional<std::int64_t>(match->times_used) : std::nullopt);
  optional_member(w, "match_kind", match ? std::optional<std::string>(match->match_kind) : std::nullopt);
  optional_member(w, "confidence", match ? std::optional<std::string>(match->confidence) : std::nullopt);
  w.end_object();
}

// POST /extract?company_id=: the upload's text (PDF text layer, OCR service or Tesseract), its
// receipt fields and the matching supplier rule of the company.
Reply extract_document_text(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = http::multipart_boundary(ctx.request().header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  if (setting(ctx, "ocr_enabled", "false") != "true") return fail(DomainError::validation("error.ocr.disabled"));
  TRY(ctx.limit_operation(scopes::kOcrExtract));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  auto slot = TRY(enter_upload_parse());

  ocr_client::OcrSettings settings{.program = tesseract_program(ctx),
                                   .languages = setting(ctx, "ocr_languages", "nld+eng")};
  auto upload =
      TRY(ocr_routes::read_receipt_upload(ctx.request().body, ctx.request().body_over_limit, std::move(*boundary)));
  settings.service_url = setting(ctx, "pirvo_service_url", ocr_client::kDefaultServiceUrl);
  settings.engine = setting(ctx, "ocr_engine", "auto");
  auto text = TRY(ocr_client::read_document_text(upload.content, upload.filename, settings));

  ocr_client::ParsedReceipt receipt = ocr_client::parse_receipt_text(text.text);
  std::optional<ocr_client::SupplierRuleMatch> match;
  if (setting(ctx, "account_suggestions_enabled", "true") != "false" && receipt.supplier_guess) {
    match = TRY(ocr_client::match_supplier_rule(ctx.pool(), company, receipt.supplier_guess));
  }
  json::Writer w;
  write_extract_answer(w, upload, text, receipt, match);
  return json_text_response(std::move(w).take());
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
  json::Writer w;
  w.begin_object();
  w.string_member("status", "learned");
  w.string_member("supplier_pattern", pattern);
  w.end_object();
  return json_text_response(std::move(w).take());
}

// GET /rules?company_id=&supplier=: every rule of the company, dismissed ones too; with a
// supplier, those whose pattern overlaps its normalised text.
Reply list_supplier_rules(RequestContext& ctx) {
  auto query = TRY(ctx.query<RulesQuery>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::string filter = query.supplier ? ocr_client::normalize_supplier_text(*query.supplier) : std::string();
  auto rules = TRY(ocr_client::list_supplier_rules(ctx.pool(), company, filter));
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const ocr_client::SupplierRule& rule : rules) {
    w.begin_object();
    w.string_member("supplier_pattern", rule.supplier_pattern);
    w.string_member("account_id", rule.account_id);
    optional_member(w, "vat_rate", rate_of(rule.vat_rate));
    optional_member(w, "relation_id", rule.relation_id);
    w.key("times_used");
    w.integer(rule.times_used);
    w.string_member("last_used_at", rule.last_used_at);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

http::Response status_answer(std::string_view status, std::optional<std::string_view> dismissed_at = std::nullopt) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", status);
  if (dismissed_at) w.string_member("dismissed_at", *dismissed_at);
  w.end_object();
  return json_text_response(std::move(w).take());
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
  return status_answer("deleted");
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
  return status_answer("dismissed", now);
}

}  // namespace

void mount_ocr(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
