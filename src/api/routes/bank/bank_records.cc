// Field tables of the bank routes' records, and the JSON form of a parsed statement file.
#include "api/routes/bank/bank_records.h"

#include <cmath>

#include "api/records/shared_enums.h"
#include "json/record.h"
#include "json/written_member.h"

namespace mendavor::json {

using api::bank_routes::DismissBody;
using api::bank_routes::ParseQuery;
using api::bank_routes::SaveProfileBody;
using bank::BankEntry;
using bank::BankProfile;
using bank::BankStatement;
using bank::BankStatementFile;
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
    field_in<&SaveProfileBody::profile, &BankProfile::skip_lines>("skip_lines", Presence::Defaulted),
    field_in<&SaveProfileBody::profile, &BankProfile::detect_delimiter>("detect_delimiter", Presence::Defaulted),
    field_in<&SaveProfileBody::profile, &BankProfile::column_names>("column_names", Presence::OptionalDefaulted),
    field_in<&SaveProfileBody::profile, &BankProfile::either_decimal_mark>("either_decimal_mark", Presence::Defaulted),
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
    field<&BankProfile::skip_lines>("skip_lines"),
    field<&BankProfile::detect_delimiter>("detect_delimiter"),
    field<&BankProfile::column_names>("column_names"),
    field<&BankProfile::either_decimal_mark>("either_decimal_mark"),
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

// The parsed file, answers only. An entry's texts are views into its file.
template <>
struct Codec<bank::OptionalText> {
  static bool read(Reader&, bank::OptionalText&) { return false; }
  static void write(Writer& w, const bank::OptionalText& text) {
    if (text) {
      w.string(*text);
    } else {
      w.null();
    }
  }
};

MENDAVOR_JSON_RECORD(bank::BankEntry);
MENDAVOR_JSON_RECORD(bank::BankStatement);
MENDAVOR_JSON_RECORD(bank::BankStatementFile);

// The 32-bit value widened (0.95 is written 0.949999988079071).
void write_confidence(Writer& w, const BankEntry& entry) {
  if (std::isfinite(entry.match_confidence)) {
    w.number(static_cast<double>(entry.match_confidence));
  } else {
    w.null();
  }
}

// The open-item keys are written only when they hold something.
template <auto Member>
constexpr FieldDef<BankEntry> open_item_field(std::string_view name) {
  FieldDef<BankEntry> f = field<Member>(name, Presence::Optional, Omit::WhenEmpty);
  f.is_empty = [](const BankEntry& entry) { return !(entry.*Member).has_value(); };
  return f;
}

constexpr FieldDef<BankEntry> kBankEntryFields[] = {
    field<&BankEntry::entry_id>("entry_id"),
    field<&BankEntry::date>("date"),
    field<&BankEntry::value_date>("value_date"),
    field<&BankEntry::amount>("amount"),
    field<&BankEntry::credit_debit>("credit_debit"),
    field<&BankEntry::counterparty_name>("counterparty_name"),
    field<&BankEntry::counterparty_iban>("counterparty_iban"),
    field<&BankEntry::counterparty_bic>("counterparty_bic"),
    field<&BankEntry::description>("description"),
    field<&BankEntry::reference>("reference"),
    field<&BankEntry::transaction_type>("transaction_type"),
    field<&BankEntry::matched_relation_id>("matched_relation_id"),
    field<&BankEntry::matched_account_id>("matched_account_id"),
    written_member<BankEntry>("match_confidence", write_confidence),
    field<&BankEntry::booked>("booked"),
    open_item_field<&BankEntry::matched_invoice_ref>("matched_invoice_ref"),
    open_item_field<&BankEntry::match_open_item_reason>("match_open_item_reason"),
    open_item_field<&BankEntry::match_account_reason>("match_account_reason"),
};
MENDAVOR_JSON_FIELDS(BankEntry, kBankEntryFields)

// A decimal as its text, or null.
void write_decimal_or_null(Writer& w, const std::optional<Decimal>& value) {
  if (value) {
    w.string(value->to_string());
  } else {
    w.null();
  }
}

// The balances as the file gave them (signed), null when it gave none.
void write_opening(Writer& w, const BankStatement& statement) {
  write_decimal_or_null(w, statement.opening_given ? std::optional(statement.opening_balance) : std::nullopt);
}
void write_closing(Writer& w, const BankStatement& statement) {
  write_decimal_or_null(w, statement.closing_given ? std::optional(statement.closing_balance) : std::nullopt);
}

// Whether the statement's lines lead from its opening to its closing balance: false tells the user
// that the file misses lines (they are staged all the same); null when a balance is not given.
void write_balanced(Writer& w, const BankStatement& statement) {
  auto balanced = bank::statement_totals(statement).balanced;
  if (balanced) {
    w.boolean(*balanced);
  } else {
    w.null();
  }
}

constexpr FieldDef<BankStatement> kBankStatementFields[] = {
    field<&BankStatement::account_iban>("account_iban"),
    field<&BankStatement::account_name>("account_name"),
    field<&BankStatement::currency>("currency"),
    field<&BankStatement::opening_balance>("opening_balance"),
    field<&BankStatement::closing_balance>("closing_balance"),
    field<&BankStatement::from_date>("from_date"),
    field<&BankStatement::to_date>("to_date"),
    field<&BankStatement::entries>("entries"),
    written_member<BankStatement>("account", [](Writer& w, const BankStatement& s) { w.string(s.account_iban); }),
    written_member<BankStatement>("opening", write_opening),
    written_member<BankStatement>("closing", write_closing),
    written_member<BankStatement>("count",
                                  [](Writer& w, const BankStatement& s) { w.unsigned_integer(s.entries.size()); }),
    written_member<BankStatement>(
        "credit_total",
        [](Writer& w, const BankStatement& s) { write_decimal_or_null(w, bank::statement_totals(s).credit_total); }),
    written_member<BankStatement>(
        "debit_total",
        [](Writer& w, const BankStatement& s) { write_decimal_or_null(w, bank::statement_totals(s).debit_total); }),
    written_member<BankStatement>("balanced", write_balanced),
};
MENDAVOR_JSON_FIELDS(BankStatement, kBankStatementFields)

// The lines a CSV file held that were not data, so that nothing is left out unseen.
void write_skipped_lines(Writer& w, const BankStatementFile& file) {
  w.begin_array();
  for (const bank::SkippedLine& skipped : file.skipped_lines) {
    w.begin_object();
    w.key("line");
    w.unsigned_integer(skipped.line);
    w.key("reason");
    w.string(skipped.reason);
    w.end_object();
  }
  w.end_array();
}

// How the text was read: the MT940 and CSV readers take a file that is not UTF-8 as
// Windows-1252; a CAMT.053 file is read as its XML declaration says (null).
void write_encoding(Writer& w, const BankStatementFile& file) {
  if (file.source_format == SourceFormat::Camt053) {
    w.null();
  } else {
    w.string(file.read_as_windows_1252 ? "Windows-1252" : "UTF-8");
  }
}

constexpr FieldDef<BankStatementFile> kBankStatementFileFields[] = {
    field<&BankStatementFile::statements>("statements"),
    field<&BankStatementFile::source_format>("source_format"),
    written_member<BankStatementFile>("skipped_lines", write_skipped_lines),
    written_member<BankStatementFile>("encoding", write_encoding),
    field<&BankStatementFile::csv_profile>("csv_profile", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(BankStatementFile, kBankStatementFileFields)

}  // namespace mendavor::json

namespace mendavor::api::bank_routes {
namespace {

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
  json::Writer w(answer_room(file));
  json::Codec<bank::BankStatementFile>::write(w, file);
  return std::move(w).take();
}

}  // namespace mendavor::api::bank_routes
