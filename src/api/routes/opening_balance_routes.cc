// The trial-balance upload of /api/v1/journals: POST "/parse-saldibalans" takes an xlsx file (and
// optionally a JSON `config` part) as multipart/form-data and answers the sheet's analysis with a
// proposed opening booking. Writes nothing. Its row stands in the journals route table.
#include "api/routes/journals_routes.h"

#include "api/parse_gate.h"
#include "api/request_context.h"
#include "bookings/opening_balance_sheet.h"
#include "core/validation.h"
#include "http/multipart.h"
#include "json/record.h"

namespace mendavor::api::opening {

// {"status":"ok", the sheet's year, columns and rows, the proposal, the sheet's warnings, the
// configuration as used}.
struct SaldibalansAnswer {
  std::string status = "ok";
  bookings::TrialBalanceSheet sheet;
  bookings::Proposal proposal;
  bookings::ProposalConfigEcho config;
};

}  // namespace mendavor::api::opening

namespace mendavor::json {

template <>
struct Codec<bookings::OnByDefault> {
  static bool read(Reader& r, bookings::OnByDefault& out) { return Codec<bool>::read(r, out.on); }
  static void write(Writer& w, const bookings::OnByDefault& in) { w.boolean(in.on); }
};

MENDAVOR_JSON_RECORD(bookings::ProposalConfig);
MENDAVOR_JSON_RECORD(bookings::ProposalConfigEcho);
MENDAVOR_JSON_RECORD(bookings::ColumnMapping);
MENDAVOR_JSON_RECORD(bookings::AccountRow);
MENDAVOR_JSON_RECORD(bookings::ProposedLine);
MENDAVOR_JSON_RECORD(bookings::ProposedEntry);
MENDAVOR_JSON_RECORD(bookings::Proposal);
MENDAVOR_JSON_RECORD(api::opening::SaldibalansAnswer);

namespace {
constexpr Presence kOptionalDefaulted = Presence::OptionalDefaulted;
}  // namespace

constexpr FieldDef<bookings::ProposalConfig> kProposalConfigFields[] = {
    field<&bookings::ProposalConfig::fiscal_year>("fiscal_year"),
    field<&bookings::ProposalConfig::journal_id>("journal_id", kOptionalDefaulted),
    field<&bookings::ProposalConfig::tegen_rek_correctie>("tegen_rek_correctie", kOptionalDefaulted),
    field<&bookings::ProposalConfig::tegen_rek_vjp>("tegen_rek_vjp", kOptionalDefaulted),
    field<&bookings::ProposalConfig::date_correctie>("date_correctie", kOptionalDefaulted),
    field<&bookings::ProposalConfig::date_vjp>("date_vjp", kOptionalDefaulted),
    field<&bookings::ProposalConfig::correctie_col_override>("correctie_col_override", kOptionalDefaulted),
    field<&bookings::ProposalConfig::vjp_col_override>("vjp_col_override", kOptionalDefaulted),
    field<&bookings::ProposalConfig::include_correctie>("include_correctie", Presence::Defaulted),
    field<&bookings::ProposalConfig::include_vjp>("include_vjp", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(bookings::ProposalConfig, kProposalConfigFields)

constexpr FieldDef<bookings::ProposalConfigEcho> kProposalConfigEchoFields[] = {
    field<&bookings::ProposalConfigEcho::fiscal_year>("fiscal_year"),
    field<&bookings::ProposalConfigEcho::tegen_rek_correctie>("tegen_rek_correctie"),
    field<&bookings::ProposalConfigEcho::tegen_rek_vjp>("tegen_rek_vjp"),
    field<&bookings::ProposalConfigEcho::date_correctie>("date_correctie"),
    field<&bookings::ProposalConfigEcho::date_vjp>("date_vjp"),
    field<&bookings::ProposalConfigEcho::include_correctie>("include_correctie"),
    field<&bookings::ProposalConfigEcho::include_vjp>("include_vjp"),
};
MENDAVOR_JSON_FIELDS(bookings::ProposalConfigEcho, kProposalConfigEchoFields)

constexpr FieldDef<bookings::ColumnMapping> kColumnMappingFields[] = {
    field<&bookings::ColumnMapping::account_col>("account_col"),
    field<&bookings::ColumnMapping::interne_col>("interne_col"),
    field<&bookings::ColumnMapping::correctie_begin_col>("correctie_begin_col"),
    field<&bookings::ColumnMapping::vjp_col>("vjp_col"),
    field<&bookings::ColumnMapping::jaarrekening_col>("jaarrekening_col"),
    field<&bookings::ColumnMapping::header_row>("header_row"),
};
MENDAVOR_JSON_FIELDS(bookings::ColumnMapping, kColumnMappingFields)

constexpr FieldDef<bookings::AccountRow> kAccountRowFields[] = {
    field<&bookings::AccountRow::source_row>("source_row"),
    field<&bookings::AccountRow::account_id>("account_id"),
    field<&bookings::AccountRow::description>("description"),
    field<&bookings::AccountRow::interne>("interne"),
    field<&bookings::AccountRow::correctie_begin>("correctie_begin"),
    field<&bookings::AccountRow::vjp>("vjp"),
    field<&bookings::AccountRow::jaarrekening>("jaarrekening"),
};
MENDAVOR_JSON_FIELDS(bookings::AccountRow, kAccountRowFields)

constexpr FieldDef<bookings::ProposedLine> kProposedLineFields[] = {
    field<&bookings::ProposedLine::account_id>("account_id"),
    field<&bookings::ProposedLine::debit>("debit"),
    field<&bookings::ProposedLine::credit>("credit"),
    field<&bookings::ProposedLine::description>("description"),
};
MENDAVOR_JSON_FIELDS(bookings::ProposedLine, kProposedLineFields)

constexpr FieldDef<bookings::ProposedEntry> kProposedEntryFields[] = {
    field<&bookings::ProposedEntry::journal_id>("journal_id"),
    field<&bookings::ProposedEntry::date>("date"),
    field<&bookings::ProposedEntry::description>("description"),
    field<&bookings::ProposedEntry::lines>("lines"),
};
MENDAVOR_JSON_FIELDS(bookings::ProposedEntry, kProposedEntryFields)

constexpr FieldDef<bookings::Proposal> kProposalFields[] = {
    field<&bookings::Proposal::entries>("entries"),
    field<&bookings::Proposal::warnings>("warnings"),
};
MENDAVOR_JSON_FIELDS(bookings::Proposal, kProposalFields)

using api::opening::SaldibalansAnswer;
constexpr FieldDef<SaldibalansAnswer> kSaldibalansAnswerFields[] = {
    field<&SaldibalansAnswer::status>("status"),
    field_in<&SaldibalansAnswer::sheet, &bookings::TrialBalanceSheet::year>("fiscal_year"),
    field_in<&SaldibalansAnswer::sheet, &bookings::TrialBalanceSheet::mapping>("columns"),
    field_in<&SaldibalansAnswer::sheet, &bookings::TrialBalanceSheet::rows>("rows"),
    field<&SaldibalansAnswer::proposal>("proposal"),
    field_in<&SaldibalansAnswer::sheet, &bookings::TrialBalanceSheet::warnings>("warnings"),
    field<&SaldibalansAnswer::config>("config"),
};
MENDAVOR_JSON_FIELDS(SaldibalansAnswer, kSaldibalansAnswerFields)

}  // namespace mendavor::json

namespace mendavor::api {

Reply parse_saldibalans(RequestContext& ctx) {
  const http::Request& request = ctx.request();
  if (request.body_over_limit) return std::unexpected(body_too_large());
  auto boundary = TRY(read_form_boundary(request.header("content-type")));
  TRY(ctx.require_company_access(std::string_view("default")));
  auto slot = TRY(ctx.enter_costly_parse());

  std::optional<std::string_view> file;
  std::optional<std::string_view> config_text;
  auto read = http::for_each_part(request.body, boundary, [&](const http::MultipartPart& part) {
    if (part.name == "file") {
      file = part.body;  // a later file replaces an earlier one
    } else if (part.name == "config") {
      if (!is_blank(part.body)) config_text = part.body;
    }
    return http::PartStep::read_on;
  });
  if (!read) return std::unexpected(DomainError::validation("multipart: " + read.error().error));
  if (!file) return std::unexpected(DomainError::validation("error.no_file_uploaded"));

  auto sheet = bookings::read_trial_balance_sheet(*file);
  if (!sheet) return object_response({{"status", "parse_error"}, {"error", sheet.error()}});

  bookings::ProposalConfig config;
  if (config_text) {
    json::Reader json_reader(*config_text);
    if (!json::Codec<bookings::ProposalConfig>::read(json_reader, config)) {
      return object_response(
          {{"status", "parse_error"}, {"error", "invalid config json: " + json_reader.take_error().text()}});
    }
  } else {
    config.fiscal_year = bookings::default_proposal_year(*sheet);
  }
  opening::SaldibalansAnswer answer;
  answer.proposal = bookings::build_opening_proposal(*sheet, config);
  answer.sheet = std::move(*sheet);
  answer.config = bookings::echo_proposal_config(config);
  return json_response(answer);
}

}  // namespace mendavor::api
