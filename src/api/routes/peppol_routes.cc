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
#include "json/optional_member.h"
#include "json/utf8.h"
#include "json/writer.h"
#include "storage/settings.h"
#include "ubl/supplier_match.h"
#include "ubl/ubl_reader.h"
#include "xml/utf16.h"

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

// The document as UTF-8: a UTF-16 one (with or without its byte-order mark) decoded, so that the
// XML reader's scan reads its markup (a document type among it); any other with U+FFFD for bad
// bytes.
std::string document_text(std::string_view bytes) {
  const xml::Utf16Layout layout = xml::utf16_layout(bytes);
  return layout == xml::Utf16Layout::None ? json::utf8_lossy(bytes) : xml::utf16_to_utf8(bytes, layout);
}

// The last part named "file". Failure: Import "multipart: {reason}" when the body is malformed
// or breaks off, "upload: {reason}" when a "file" part's content cannot be read; Validation
// "error.peppol.no_file" without such a part.
Result<PeppolUpload> read_peppol_upload(std::string_view body, std::string boundary) {
  http::MultipartReader reader(body, std::move(boundary));
  std::optional<PeppolUpload> upload;
  while (auto part = reader.next()) {
    if (part->name != "file") continue;
    std::optional<std::string> filename;
    if (part->filename) filename = json::utf8_lossy(*part->filename);
    upload = PeppolUpload{document_text(part->body), std::move(filename)};
  }
  if (reader.failed()) {
    const bool in_file = reader.failed_in_content() && reader.failed_part_name() == "file";
    return fail(DomainError::import_error((in_file ? "upload: " : "multipart: ") + reader.error()));
  }
  if (!upload) return fail(DomainError::validation("error.peppol.no_file"));
  return std::move(*upload);
}

std::optional<std::string> date_text(const std::optional<Date>& date) {
  return date ? std::optional<std::string>(format_date(*date)) : std::nullopt;
}

void decimal_member(json::Writer& w, std::string_view name, const Decimal& value) {
  w.string_member(name, value.to_string());
}

void optional_decimal_member(json::Writer& w, std::string_view name, const std::optional<Decimal>& value) {
  json::optional_member(w, name, value ? std::optional<std::string>(value->to_string()) : std::nullopt);
}

void extracted_lines_json(json::Writer& w, const std::vector<ubl::ParsedUblLine>& lines) {
  w.begin_array();
  for (const ubl::ParsedUblLine& line : lines) {
    w.begin_object();
    w.string_member("line_id", line.line_id);
    w.string_member("description", line.description);
    decimal_member(w, "quantity", line.quantity);
    decimal_member(w, "net_amount", line.net_amount);
    optional_decimal_member(w, "vat_percent", line.vat_percent);
    w.end_object();
  }
  w.end_array();
}

void extracted_invoice_json(json::Writer& w, const ubl::ParsedUblInvoice& invoice) {
  w.begin_object();
  w.string_member("invoice_id", invoice.invoice_id);
  json::optional_member(w, "issue_date", date_text(invoice.issue_date));
  json::optional_member(w, "due_date", date_text(invoice.due_date));
  w.string_member("currency", invoice.currency);
  w.string_member("supplier_name", invoice.supplier_name);
  json::optional_member(w, "supplier_vat_id", invoice.supplier_vat_id);
  json::optional_member(w, "supplier_reg_number", invoice.supplier_reg_number);
  json::optional_member(w, "buyer_reference", invoice.buyer_reference);
  decimal_member(w, "payable_amount", invoice.payable_amount);
  decimal_member(w, "tax_exclusive_amount", invoice.tax_exclusive_amount);
  decimal_member(w, "tax_amount", invoice.tax_amount);
  json::optional_member(w, "note", invoice.note);
  w.key("lines");
  extracted_lines_json(w, invoice.lines);
  w.end_object();
}

struct ProposalAccounts {
  std::string expense;
  std::string vat_input;
  std::string creditor;
};

// The proposed purchase booking: an expense line per invoice line, the input VAT when the tax is
// above zero, the creditor last with the payable amount (the proposal need not balance).
void draft_json(json::Writer& w, const ubl::ParsedUblInvoice& invoice, const ProposalAccounts& accounts,
                const std::optional<ubl::MatchedRelation>& relation) {
  w.begin_object();
  w.string_member("journal_id_suggestion", "INK");
  w.string_member("description", invoice.supplier_name + " \u2014 " + invoice.invoice_id);
  json::optional_member(w, "date", date_text(invoice.issue_date));
  json::optional_member(w, "due_date", date_text(invoice.due_date));
  w.key("lines");
  w.begin_array();
  std::int64_t line_nr = 0;
  auto begin_line = [&](std::string_view account, std::string_view description, const Decimal& amount,
                        std::string_view side) {
    w.begin_object();
    w.key("line_nr");
    w.integer(++line_nr);
    w.string_member("account_id", account);
    w.string_member("description", description);
    decimal_member(w, "amount", amount);
    w.string_member("debit_credit", side);
  };
  for (const ubl::ParsedUblLine& line : invoice.lines) {
    begin_line(accounts.expense, line.description, line.net_amount, "Debit");
    optional_decimal_member(w, "vat_percent", line.vat_percent);
    w.end_object();
  }
  if (invoice.tax_amount.is_positive()) {
    begin_line(accounts.vat_input, "BTW voorbelasting", invoice.tax_amount, "Debit");
    w.end_object();
  }
  begin_line(accounts.creditor, "Crediteur: " + invoice.supplier_name, invoice.payable_amount, "Credit");
  json::optional_member(w, "relation_id", relation ? std::optional<std::string>(relation->id) : std::nullopt);
  w.string_member("invoice_ref", invoice.invoice_id);
  w.end_object();
  w.end_array();
  w.end_object();
}

// POST /upload?company_id=: {filename, extracted, matched_relation, draft, raw_xml}.
Reply upload_peppol_invoice(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto boundary = http::multipart_boundary(ctx.request().header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  auto company = TRY(ctx.require_sent_company_access(query.company_id));  // with "mailbox.read"
  TRY(ctx.limit_operation(scopes::kPeppolUpload));
  auto slot = TRY(enter_upload_parse());

  auto upload = TRY(read_peppol_upload(ctx.request().body, std::move(*boundary)));
  auto invoice = ubl::parse_ubl_invoice(upload.document);
  if (!invoice) return fail(DomainError::validation("error.peppol.parse|" + invoice.error().display()));
  auto relation = ubl::find_supplier_relation(ctx.pool(), company, invoice->supplier_vat_id, invoice->supplier_name);
  ProposalAccounts accounts{
      .expense = storage::get_setting(ctx.pool(), company, "default_debit_account", "44999"),
      .vat_input = storage::get_setting(ctx.pool(), company, "default_vat_input_account", "15030"),
      .creditor = storage::get_setting(ctx.pool(), company, "default_creditor_account", "16000"),
  };

  json::Writer w;
  w.begin_object();
  json::optional_member(w, "filename", upload.filename);
  w.key("extracted");
  extracted_invoice_json(w, *invoice);
  w.key("matched_relation");
  if (relation) {
    w.begin_object();
    w.string_member("id", relation->id);
    w.string_member("name", relation->name);
    w.end_object();
  } else {
    w.null();
  }
  w.key("draft");
  draft_json(w, *invoice, accounts, relation);
  w.string_member("raw_xml", upload.document);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace

void mount_peppol(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
