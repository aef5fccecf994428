// Field tables of the bank routes' records, and the JSON form of a parsed statement file.
#include "api/routes/bank/bank_records.h"

#include <cmath>

#include "api/records/shared_enums.h"
#include "json/record.h"

namespace mendavor::json {

using api::bank_routes::DismissBody;
using api::bank_routes::ParseQuery;
using api::bank_routes::SaveProfileBody;
using bank::BankProfile;
using bank::StagingLine;

constexpr FieldDef<ParseQuery> kParseQueryFields[] = {
    field<&ParseQuery::company_id>("company_id", Presence::Optional),
    field<&ParseQuery::format>("format", Presence::Optional),
    field<&ParseQuery::account_iban>("account_iban", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(ParseQuery, kParseQueryFields)

constexpr FieldDef<DismissBody> kDismissBodyFields[] = {
    field<&DismissBody::company_id>("company_id", Presence::Optional),
    field<&DismissBody::ids>("ids"),
};
MENDAVOR_JSON_FIELDS(DismissBody, kDismissBodyFields)

constexpr FieldDef<SaveProfileBody> kSaveProfileBodyFields[] = {
    field_in<&SaveProfileBody::profile, &BankProfile::id>("id"),
    field_in<&SaveProfileBody::profile, &BankProfile::name>("name"),
    field_in<&SaveProfileBody::profile, &BankProfile::description>("description", Presence::Optional),
    field_in<&SaveProfileBody::profile, &BankProfile::delimiter>("delimiter"),
    field_in<&SaveProfileBody::profile, &BankProfile::has_header>("has_header"),
    field_in<&SaveProfileBody::profile, &BankProfile::date_column>("date_column"),
    field_in<&SaveProfileBody::profile, &BankProfile::date_format>("date_format"),
    field_in<&SaveProfileBody::profile, &BankProfile::amount_column>("amount_column"),
    field_in<&SaveProfileBody::profile, &BankProfile::description_column>("description_column"),
    field_in<&SaveProfileBody::profile, &BankProfile::counterparty_name_column>("counterparty_name_column",
                                                                                Presence::Optional),
    field_in<&SaveProfileBody::profile, &BankProfile::counterparty_iban_column>("counterparty_iban_column",
                                                                                Presence::Optional),
    field_in<&SaveProfileBody::profile, &BankProfile::reference_column>("reference_column", Presence::Optional),
    field_in<&SaveProfileBody::profile, &BankProfile::amount_is_signed>("amount_is_signed"),
    field_in<&SaveProfileBody::profile, &BankProfile::credit_debit_column>("credit_debit_column", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(SaveProfileBody, kSaveProfileBodyFields)

// Written only (the profile list).
constexpr FieldDef<BankProfile> kBankProfileFields[] = {
    field<&BankProfile::id>("id"),
    field<&BankProfile::name>("name"),
    field<&BankProfile::description>("description"),
    field<&BankProfile::delimiter>("delimiter"),
    field<&BankProfile::has_header>("has_header"),
    field<&BankProfile::date_column>("date_column"),
    field<&BankProfile::date_format>("date_format"),
    field<&BankProfile::amount_column>("amount_column"),
    field<&BankProfile::description_column>("description_column"),
    field<&BankProfile::counterparty_name_column>("counterparty_name_column"),
    field<&BankProfile::counterparty_iban_column>("counterparty_iban_column"),
    field<&BankProfile::reference_column>("reference_column"),
    field<&BankProfile::amount_is_signed>("amount_is_signed"),
    field<&BankProfile::credit_debit_column>("credit_debit_column"),
    field<&BankProfile::is_builtin>("is_builtin"),
};
MENDAVOR_JSON_FIELDS(BankProfile, kBankProfileFields)

// Written only (the staging list); `date`, `amount`, `credit_debit` and `description` are the
// texts a booking request must send back to find the line.
constexpr FieldDef<StagingLine> kStagingLineFields[] = {
    field<&StagingLine::id>("id"),
    field<&StagingLine::date>("date"),
    field<&StagingLine::amount>("amount"),
    field<&StagingLine::credit_debit>("credit_debit"),
    field<&StagingLine::description>("description"),
    field<&StagingLine::counterparty_name>("counterparty_name"),
    field<&StagingLine::counterparty_iban>("counterparty_iban"),
    field<&StagingLine::bank_account_iban>("bank_account_iban"),
    field<&StagingLine::suggested_account_id>("suggested_account_id"),
    field<&StagingLine::suggested_relation_id>("suggested_relation_id"),
    field<&StagingLine::suggested_invoice_ref>("suggested_invoice_ref"),
    field<&StagingLine::imported_at>("imported_at"),
};
MENDAVOR_JSON_FIELDS(StagingLine, kStagingLineFields)

}  // namespace mendavor::json

namespace mendavor::api::bank_routes {
namespace {

using json::Writer;

template <class T>
void put(Writer& w, std::string_view key, const T& value) {
  w.key(key);
  json::Codec<T>::write(w, value);
}

// An entry's texts are views into its file.
void put(Writer& w, std::string_view key, std::string_view text) {
  w.key(key);
  w.string(text);
}

void put(Writer& w, std::string_view key, const bank::OptionalText& text) {
  w.key(key);
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

void put_side(Writer& w, std::string_view key, CreditDebit side) {
  w.key(key);
  w.string(side == CreditDebit::Debit ? "Debit" : "Credit");
}

// 15 keys, plus the two open-item keys only when they hold something. The confidence is the
// 32-bit value widened (0.95 is written 0.949999988079071).
void write_entry(Writer& w, const bank::BankEntry& e) {
  w.begin_object();
  put(w, "entry_id", e.entry_id);
  put(w, "date", e.date);
  put(w, "value_date", e.value_date);
  put(w, "amount", e.amount);
  put_side(w, "credit_debit", e.credit_debit);
  put(w, "counterparty_name", e.counterparty_name);
  put(w, "counterparty_iban", e.counterparty_iban);
  put(w, "counterparty_bic", e.counterparty_bic);
  put(w, "description", e.description);
  put(w, "reference", e.reference);
  put(w, "transaction_type", e.transaction_type);
  put(w, "matched_relation_id", e.matched_relation_id);
  put(w, "matched_account_id", e.matched_account_id);
  w.key("match_confidence");
  if (std::isfinite(e.match_confidence)) {
    w.number(static_cast<double>(e.match_confidence));
  } else {
    w.null();
  }
  put(w, "booked", e.booked);
  if (e.matched_invoice_ref) put(w, "matched_invoice_ref", e.matched_invoice_ref);
  if (e.match_open_item_reason) put(w, "match_open_item_reason", e.match_open_item_reason);
  w.end_object();
}

void write_statement(Writer& w, const bank::BankStatement& s) {
  w.begin_object();
  put(w, "account_iban", s.account_iban);
  put(w, "account_name", s.account_name);
  put(w, "currency", s.currency);
  put(w, "opening_balance", s.opening_balance);
  put(w, "closing_balance", s.closing_balance);
  put(w, "from_date", s.from_date);
  put(w, "to_date", s.to_date);
  w.key("entries");
  w.begin_array();
  for (const bank::BankEntry& entry : s.entries) write_entry(w, entry);
  w.end_array();
  w.end_object();
}

// Room for the answer at once, so that a large one is not built through a string twice its size:
// the entries' texts come from the upload, and each entry's keys and values take a few hundred
// bytes more.
std::size_t answer_room(const bank::BankStatementFile& file) {
  std::size_t entries = 0;
  for (const bank::BankStatement& statement : file.statements) entries += statement.entries.size();
  return (file.source ? file.source->size() : 0) + entries * 512 + 256;
}

}  // namespace

std::string statement_file_json(const bank::BankStatementFile& file) {
  Writer w(answer_room(file));
  w.begin_object();
  w.key("statements");
  w.begin_array();
  for (const bank::BankStatement& statement : file.statements) write_statement(w, statement);
  w.end_array();
  w.key("source_format");
  w.string(json::EnumNames<SourceFormat>::names[static_cast<std::size_t>(file.source_format)]);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::bank_routes
