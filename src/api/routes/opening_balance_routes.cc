// The trial-balance upload handler: read the multipart parts, analyse the sheet, read the
// configuration, propose, and answer the analysis with the proposal.
#include "api/routes/opening_balance_routes.h"

#include <ctime>

#include "api/parse_gate.h"
#include "api/request_context.h"
#include "bookings/trial_balance.h"
#include "core/clock.h"
#include "core/validation.h"
#include "http/multipart.h"
#include "json/record.h"

namespace mendavor::json {

template <>
struct Codec<bookings::OnByDefault> {
  static bool read(Reader& r, bookings::OnByDefault& out) { return Codec<bool>::read(r, out.on); }
  static void write(Writer& w, const bookings::OnByDefault& in) { w.boolean(in.on); }
};

MENDAVOR_JSON_RECORD(bookings::ProposalConfig);
constexpr FieldDef<bookings::ProposalConfig> kProposalConfigFields[] = {
    field<&bookings::ProposalConfig::fiscal_year>("fiscal_year"),
    field<&bookings::ProposalConfig::journal_id>("journal_id", Presence::OptionalDefaulted),
    field<&bookings::ProposalConfig::tegen_rek_correctie>("tegen_rek_correctie", Presence::OptionalDefaulted),
    field<&bookings::ProposalConfig::tegen_rek_vjp>("tegen_rek_vjp", Presence::OptionalDefaulted),
    field<&bookings::ProposalConfig::date_correctie>("date_correctie", Presence::OptionalDefaulted),
    field<&bookings::ProposalConfig::date_vjp>("date_vjp", Presence::OptionalDefaulted),
    field<&bookings::ProposalConfig::correctie_col_override>("correctie_col_override", Presence::OptionalDefaulted),
    field<&bookings::ProposalConfig::vjp_col_override>("vjp_col_override", Presence::OptionalDefaulted),
    field<&bookings::ProposalConfig::include_correctie>("include_correctie", Presence::Defaulted),
    field<&bookings::ProposalConfig::include_vjp>("include_vjp", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(bookings::ProposalConfig, kProposalConfigFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

void write_optional_index(json::Writer& w, const std::optional<std::uint64_t>& index) {
  if (index) {
    w.unsigned_integer(*index);
  } else {
    w.null();
  }
}
void write_optional_text(json::Writer& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}
void write_texts(json::Writer& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const auto& text : texts) w.string(text);
  w.end_array();
}

void write_mapping(json::Writer& w, const bookings::ColumnMapping& m) {
  w.begin_object();
  w.key("account_col");
  write_optional_index(w, m.account_col);
  w.key("interne_col");
  write_optional_index(w, m.interne_col);
  w.key("correctie_begin_col");
  write_optional_index(w, m.correctie_begin_col);
  w.key("vjp_col");
  write_optional_index(w, m.vjp_col);
  w.key("jaarrekening_col");
  write_optional_index(w, m.jaarrekening_col);
  w.key("header_row");
  write_optional_index(w, m.header_row);
  w.end_object();
}

void write_rows(json::Writer& w, const std::vector<bookings::AccountRow>& rows) {
  w.begin_array();
  for (const auto& row : rows) {
    w.begin_object();
    w.key("source_row");
    w.unsigned_integer(row.source_row);
    w.key("account_id");
    w.string(row.account_id);
    w.key("description");
    w.string(row.description);
    w.key("interne");
    write_optional_text(w, row.interne);
    w.key("correctie_begin");
    write_optional_text(w, row.correctie_begin);
    w.key("vjp");
    write_optional_text(w, row.vjp);
    w.key("jaarrekening");
    write_optional_text(w, row.jaarrekening);
    w.end_object();
  }
  w.end_array();
}

void write_proposal(json::Writer& w, const bookings::Proposal& proposal) {
  w.begin_object();
  w.key("entries");
  w.begin_array();
  for (const auto& entry : proposal.entries) {
    w.begin_object();
    w.key("journal_id");
    w.string(entry.journal_id);
    w.key("date");
    w.string(entry.date);
    w.key("description");
    w.string(entry.description);
    w.key("lines");
    w.begin_array();
    for (const auto& line : entry.lines) {
      w.begin_object();
      w.key("account_id");
      w.string(line.account_id);
      w.key("debit");
      write_optional_text(w, line.debit);
      w.key("credit");
      write_optional_text(w, line.credit);
      w.key("description");
      w.string(line.description);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("warnings");
  write_texts(w, proposal.warnings);
  w.end_object();
}

// The configuration as used, with absent values shown as the defaults they stood for.
void write_config_echo(json::Writer& w, const bookings::ProposalConfig& c) {
  w.begin_object();
  w.key("fiscal_year");
  w.integer(c.fiscal_year);
  w.key("tegen_rek_correctie");
  w.string(c.tegen_rek_correctie.value_or("99997"));
  w.key("tegen_rek_vjp");
  w.string(c.tegen_rek_vjp.value_or("99998"));
  w.key("date_correctie");
  w.string(c.date_correctie.value_or(std::to_string(c.fiscal_year) + "-01-01"));
  w.key("date_vjp");
  w.string(c.date_vjp.value_or(std::to_string(c.fiscal_year) + "-12-31"));
  w.key("include_correctie");
  w.boolean(c.include_correctie.on);
  w.key("include_vjp");
  w.boolean(c.include_vjp.on);
  w.end_object();
}

http::Response parse_error_answer(std::string_view error) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("parse_error");
  w.key("error");
  w.string(error);
  w.end_object();
  return json_text_response(std::move(w).take());
}

std::int32_t last_year_local() {
  std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock::now()));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local.tm_year + 1900 - 1;
}

}  // namespace

Reply parse_saldibalans(RequestContext& ctx) {
  const http::Request& request = ctx.request();
  if (request.body_over_limit) return std::unexpected(body_too_large());
  auto boundary = http::multipart_boundary(request.header("content-type"));
  if (!boundary) return std::unexpected(Refusal{400, std::string(http::kMultipartRefusal)});
  TRY(ctx.require_company_access(std::string_view("default")));
  auto slot = TRY(enter_upload_parse());

  std::optional<std::string_view> file;
  std::optional<std::string_view> config_text;
  http::MultipartReader reader(request.body, *boundary);
  while (auto part = reader.next()) {
    if (part->name == "file") {
      file = part->body;  // a later file replaces an earlier one
    } else if (part->name == "config") {
      if (!is_blank(part->body)) config_text = part->body;
    }
  }
  if (reader.failed()) return std::unexpected(DomainError::validation("multipart: " + reader.error()));
  if (!file) return std::unexpected(DomainError::validation("error.no_file_uploaded"));

  auto sheet = bookings::read_trial_balance_sheet(*file);
  if (!sheet) return parse_error_answer(sheet.error());

  bookings::ProposalConfig config;
  if (config_text) {
    json::Reader json_reader(*config_text);
    if (!json::Codec<bookings::ProposalConfig>::read(json_reader, config)) {
      return parse_error_answer("invalid config json: " + json_reader.take_error().text());
    }
  } else {
    config.fiscal_year = sheet->year.value_or(last_year_local());
  }
  auto proposal = bookings::build_opening_proposal(*sheet, config);

  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string("ok");
  w.key("fiscal_year");
  if (sheet->year) {
    w.integer(*sheet->year);
  } else {
    w.null();
  }
  w.key("columns");
  write_mapping(w, sheet->mapping);
  w.key("rows");
  write_rows(w, sheet->rows);
  w.key("proposal");
  write_proposal(w, proposal);
  w.key("warnings");
  write_texts(w, sheet->warnings);
  w.key("config");
  write_config_echo(w, config);
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api
