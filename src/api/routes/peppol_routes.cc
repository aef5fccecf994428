// The Peppol upload: a UBL purchase invoice in, its fields and a proposed purchase booking out.
//
// Who may: the caller must reach the company the query names and hold "mailbox.read" there (the
// key of the receipt intake, whose documents these are); every permitted request counts against
// the operation limiter. Nothing is stored: no booking, no document, no message.
#include "api/routes/peppol_routes.h"
#include "api/routes/mounts.h"

#include "api/parse_gate.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/router.h"
#include "http/multipart.h"
#include "json/record.h"
#include "json/utf8.h"
#include "ubl/purchase_proposal.h"

namespace mendavor::json {

using namespace ubl;  // NOLINT(google-build-using-namespace): the records written here

MENDAVOR_JSON_RECORD(ParsedUblLine);
MENDAVOR_JSON_RECORD(ParsedAllowanceCharge);
MENDAVOR_JSON_RECORD(ParsedVatSubtotal);
MENDAVOR_JSON_RECORD(ParsedUblInvoice);
MENDAVOR_JSON_RECORD(MatchedRelation);
MENDAVOR_JSON_RECORD(DraftLine);
MENDAVOR_JSON_RECORD(PurchaseDraft);
MENDAVOR_JSON_RECORD(PurchaseInvoiceReading);

constexpr Presence kOptional = Presence::Optional;

constexpr FieldDef<ParsedUblLine> kParsedUblLineFields[] = {
    field<&ParsedUblLine::line_id>("line_id"),
    field<&ParsedUblLine::description>("description"),
    field<&ParsedUblLine::quantity>("quantity"),
    field<&ParsedUblLine::net_amount>("net_amount"),
    field<&ParsedUblLine::vat_percent>("vat_percent", kOptional),
    field<&ParsedUblLine::vat_category>("vat_category", kOptional),
};
MENDAVOR_JSON_FIELDS(ParsedUblLine, kParsedUblLineFields)

constexpr FieldDef<ParsedAllowanceCharge> kParsedAllowanceChargeFields[] = {
    field<&ParsedAllowanceCharge::is_charge>("is_charge"),
    field<&ParsedAllowanceCharge::amount>("amount"),
    field<&ParsedAllowanceCharge::reason>("reason", kOptional),
    field<&ParsedAllowanceCharge::vat_percent>("vat_percent", kOptional),
    field<&ParsedAllowanceCharge::vat_category>("vat_category", kOptional),
};
MENDAVOR_JSON_FIELDS(ParsedAllowanceCharge, kParsedAllowanceChargeFields)

constexpr FieldDef<ParsedVatSubtotal> kParsedVatSubtotalFields[] = {
    field<&ParsedVatSubtotal::taxable_amount>("taxable_amount"),
    field<&ParsedVatSubtotal::tax_amount>("tax_amount"),
    field<&ParsedVatSubtotal::vat_percent>("vat_percent", kOptional),
    field<&ParsedVatSubtotal::vat_category>("vat_category", kOptional),
};
MENDAVOR_JSON_FIELDS(ParsedVatSubtotal, kParsedVatSubtotalFields)

constexpr FieldDef<ParsedUblInvoice> kParsedUblInvoiceFields[] = {
    field<&ParsedUblInvoice::invoice_id>("invoice_id"),
    field<&ParsedUblInvoice::issue_date>("issue_date", kOptional),
    field<&ParsedUblInvoice::due_date>("due_date", kOptional),
    field<&ParsedUblInvoice::currency>("currency"),
    field<&ParsedUblInvoice::supplier_name>("supplier_name"),
    field<&ParsedUblInvoice::supplier_vat_id>("supplier_vat_id", kOptional),
    field<&ParsedUblInvoice::supplier_reg_number>("supplier_reg_number", kOptional),
    field<&ParsedUblInvoice::buyer_reference>("buyer_reference", kOptional),
    field<&ParsedUblInvoice::payable_amount>("payable_amount"),
    field<&ParsedUblInvoice::tax_exclusive_amount>("tax_exclusive_amount"),
    field<&ParsedUblInvoice::tax_amount>("tax_amount"),
    field<&ParsedUblInvoice::note>("note", kOptional),
    field<&ParsedUblInvoice::lines>("lines"),
    field<&ParsedUblInvoice::document_type>("document_type"),
    field<&ParsedUblInvoice::type_code>("type_code", kOptional),
    field<&ParsedUblInvoice::billing_reference>("billing_reference", kOptional),
    field<&ParsedUblInvoice::tax_inclusive_amount>("tax_inclusive_amount", kOptional),
    field<&ParsedUblInvoice::allowance_total_amount>("allowance_total_amount"),
    field<&ParsedUblInvoice::charge_total_amount>("charge_total_amount"),
    field<&ParsedUblInvoice::prepaid_amount>("prepaid_amount"),
    field<&ParsedUblInvoice::payable_rounding_amount>("payable_rounding_amount"),
    field<&ParsedUblInvoice::allowance_charges>("allowance_charges"),
    field<&ParsedUblInvoice::vat_breakdown>("vat_breakdown"),
};
MENDAVOR_JSON_FIELDS(ParsedUblInvoice, kParsedUblInvoiceFields)

constexpr FieldDef<MatchedRelation> kMatchedRelationFields[] = {
    field<&MatchedRelation::id>("id"),
    field<&MatchedRelation::name>("name"),
};
MENDAVOR_JSON_FIELDS(MatchedRelation, kMatchedRelationFields)

constexpr FieldDef<DraftLine> kDraftLineFields[] = {
    field<&DraftLine::line_nr>("line_nr"),
    field<&DraftLine::account_id>("account_id"),
    field<&DraftLine::description>("description"),
    field<&DraftLine::amount>("amount"),
    field<&DraftLine::debit_credit>("debit_credit"),
    field<&DraftLine::vat_percent>("vat_percent", kOptional, Omit::WhenEmpty),
    field<&DraftLine::relation_id>("relation_id", kOptional, Omit::WhenEmpty),
    field<&DraftLine::invoice_ref>("invoice_ref", kOptional, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(DraftLine, kDraftLineFields)

constexpr FieldDef<PurchaseDraft> kPurchaseDraftFields[] = {
    field<&PurchaseDraft::journal_id_suggestion>("journal_id_suggestion"),
    field<&PurchaseDraft::description>("description"),
    field<&PurchaseDraft::date>("date", kOptional),
    field<&PurchaseDraft::due_date>("due_date", kOptional),
    field<&PurchaseDraft::lines>("lines"),
    field<&PurchaseDraft::currency>("currency"),
    field<&PurchaseDraft::exchange_rate>("exchange_rate", kOptional),
    field<&PurchaseDraft::notes>("notes"),
};
MENDAVOR_JSON_FIELDS(PurchaseDraft, kPurchaseDraftFields)

constexpr FieldDef<PurchaseInvoiceReading> kPurchaseInvoiceReadingFields[] = {
    field<&PurchaseInvoiceReading::filename>("filename", kOptional),
    field<&PurchaseInvoiceReading::extracted>("extracted"),
    field<&PurchaseInvoiceReading::matched_relation>("matched_relation", kOptional),
    field<&PurchaseInvoiceReading::draft>("draft"),
    field<&PurchaseInvoiceReading::raw_xml>("raw_xml"),
};
MENDAVOR_JSON_FIELDS(PurchaseInvoiceReading, kPurchaseInvoiceReadingFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply upload_peppol_invoice(RequestContext& ctx);

constexpr http::BodyLimit kUploadLimit{kMaxPeppolUploadBytes, http::BodyLimit::Exceeded::reject};

const Route kRoutes[] = {
    {"POST", "/upload", upload_peppol_invoice, key_in_company("mailbox.read"), kUploadLimit},
};

struct PeppolUpload {
  std::string document;  // the last "file" part in UTF-8 (document_text)
  std::optional<std::string> filename;
};

// The last part named "file". Failure: Import "multipart: {reason}" when the body is malformed
// or breaks off, "upload: {reason}" when a "file" part's content cannot be read; Validation
// "error.peppol.no_file" without such a part.
Result<PeppolUpload> read_peppol_upload(std::string_view body, std::string boundary) {
  std::optional<PeppolUpload> upload;
  auto read = http::for_each_part(body, std::move(boundary), [&](const http::MultipartPart& part) {
    if (part.name != "file") return http::PartStep::read_on;
    std::optional<std::string> filename;
    if (part.filename) filename = json::utf8_lossy(*part.filename);
    upload = PeppolUpload{ubl::document_text(part.body), std::move(filename)};
    return http::PartStep::read_on;
  });
  if (!read) {
    const http::MultipartFailure& failure = read.error();
    const bool in_file = failure.in_content && failure.part_name == "file";
    return fail(DomainError::import_error((in_file ? "upload: " : "multipart: ") + failure.error));
  }
  if (!upload) return fail(DomainError::validation("error.peppol.no_file"));
  return std::move(*upload);
}

// POST /upload?company_id=: {filename, extracted, matched_relation, draft, raw_xml}.
Reply upload_peppol_invoice(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = TRY(read_form_boundary(ctx.request().header("content-type")));
  auto company = TRY(ctx.require_sent_company_access(query.company_id));  // with "mailbox.read"
  auto slot = TRY(ctx.enter_costly_parse(scopes::kPeppolUpload));

  auto upload = TRY(read_peppol_upload(ctx.request().body, std::move(boundary)));
  return json_response(
      TRY(ubl::read_purchase_invoice(ctx.pool(), company, std::move(upload.document), std::move(upload.filename))));
}

}  // namespace

void mount_peppol(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
