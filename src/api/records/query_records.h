// The query records of the API: the parameters that routes take from the query string (the
// company they address, the id of the record to fetch or delete, a year, a filter), read with
// api::read_query_record before the handler runs.
//
//   auto query = api::read_query_record<EntityQuery<std::string>>(api::query_of_target(target));
//   if (!query) return plain_text_response(query.error());
//
// Every value arrives as text: texts are taken unchanged, integers are decimal digits with an
// optional sign, booleans are exactly "true" or "false". Keys that name no field are ignored, a
// field key given twice is refused, and a key that is present always gives its field a value (an
// optional text given as "company_id=" is the empty text, not "no company").
//
// Where routes share a record but differ in the kind or presence of one field, the record is a
// template over that field's type: a plain type is required, a std::optional is optional. The
// comments name which routes take which form. Field order plays no part in reading.
//
// The booking routes' own query records (list, booking id, journal id) live with those routes.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include "json/codec_fwd.h"

namespace mendavor {

// `company_id` in every record below: the company the request addresses; absent means the
// company "default" (the route decides), present but empty is the empty text.

// The company alone: the list and action routes of nearly every module (action items, anomalies,
// templates, VAT codes, year-end status and checklist, annual-report texts, bank match rules and
// staging, groups, exports, mailbox filters, OCR, integrity, client portal, approvals, journals,
// Peppol, custom reports, analysis, recap, integration draft count, account-rule defaults,
// booking questions, users and API keys).
struct CompanyQuery {
  std::optional<std::string> company_id;

  friend bool operator==(const CompanyQuery&, const CompanyQuery&) = default;
};

// `force` of the booking routes: book even what looks booked already; exactly "true" or "false",
// false when absent.
struct ForceQuery {
  bool force = false;

  friend bool operator==(const ForceQuery&, const ForceQuery&) = default;
};

// The global quick search: GET /api/v1/search.
struct SearchQuery {
  std::string q;
  std::optional<std::string> company_id;

  friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

// The kinds an `id` takes on the routes that read one.
template <class V>
concept QueryIdKind = std::same_as<V, std::string> || std::same_as<V, std::optional<std::string>> ||
    std::same_as<V, std::int64_t> || std::same_as<V, std::optional<std::int64_t>>;

// One record named by id, without a company.
//   std::optional<std::string>: GET /api/v1/templates/get, DELETE /templates/delete,
//     DELETE /api/v1/bank/profiles/delete,
//     DELETE /api/v1/auth/users/delete, DELETE /auth/api-keys/revoke, DELETE /api/v1/oauth/providers/delete
//   std::optional<std::int64_t>: no route at present (DELETE /vat/rates/delete reads an EntityQuery)
//   std::int64_t: DELETE /api/v1/annual-report/profit-shares/delete
template <QueryIdKind Id>
struct IdQuery {
  Id id{};

  friend bool operator==(const IdQuery&, const IdQuery&) = default;
};

// One record of a company named by id.
//   std::optional<std::string>: DELETE /api/v1/vat/codes/delete, GET and DELETE /api/v1/ledger/get
//     and /ledger/delete, GET and DELETE /api/v1/relations/get and /relations/delete,
//     GET /api/v1/documents/download and DELETE /documents/delete, DELETE /api/v1/journals/delete
//   std::optional<std::int64_t>: GET /api/v1/transactions/get and /transactions/pdf,
//     DELETE /transactions/delete
//   std::string: DELETE /api/v1/annual-report/stakeholders/delete and /fixed-assets/delete,
//     GET /api/v1/groups/get, GET /api/v1/integrations/get and /runs, POST /integrations/update,
//     /delete, /test, /sync and /match-payouts, GET /api/v1/custom-reports/get,
//     GET /api/v1/integrations/drafts/get, POST /integrations/drafts/update, /confirm and /reject,
//     GET /api/v1/margin/goods/get
//   std::int64_t: DELETE /api/v1/annual-report/sections/delete, GET /api/v1/ubl and /ubl/preview
template <QueryIdKind Id>
struct EntityQuery {
  Id id{};
  std::optional<std::string> company_id;

  friend bool operator==(const EntityQuery&, const EntityQuery&) = default;
};

// A year field: required (std::int32_t) or optional (std::optional<std::int32_t>).
template <class V>
concept QueryYearKind = std::same_as<V, std::int32_t> || std::same_as<V, std::optional<std::int32_t>>;

// A company and a fiscal year.
//   std::int32_t: GET /api/v1/vat/return-status, GET /api/v1/annual-report/capital-mutations,
//     GET /api/v1/margin/period-totals
//   std::optional<std::int32_t>: GET /api/v1/reports/liquidity-trend and /reports/missing-bookings,
//     GET /api/v1/annual-report/profit-shares and /annual-report/reclassify-suggestions
template <QueryYearKind Year>
struct FiscalYearQuery {
  std::optional<std::string> company_id;
  Year fiscal_year{};

  friend bool operator==(const FiscalYearQuery&, const FiscalYearQuery&) = default;
};

// A company and a year under the name `year`.
//   std::int32_t: GET /api/v1/budgets, POST /api/v1/annual-report/fixed-assets/post-depreciation
//   std::optional<std::int32_t>: GET /api/v1/kor/status, GET /api/v1/xaf/export
template <QueryYearKind Year>
struct YearQuery {
  std::optional<std::string> company_id;
  Year year{};

  friend bool operator==(const YearQuery&, const YearQuery&) = default;
};

// The key of one filed VAT return: DELETE /api/v1/vat/return-status.
struct ReturnStatusKeyQuery {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::string period_type;
  std::int64_t period_number = 0;

  friend bool operator==(const ReturnStatusKeyQuery&, const ReturnStatusKeyQuery&) = default;
};

// One quarter of the intra-community listing: GET /api/v1/vat/icp and /vat/icp/csv. The quarter
// is only range-checked as a u8 here; 1 to 4 is the handler's check.
struct IcpQuery {
  std::optional<std::string> company_id;
  std::int32_t year = 0;
  std::uint8_t quarter = 0;

  friend bool operator==(const IcpQuery&, const IcpQuery&) = default;
};

// The options of a year-end close; the year is the path segment: POST /api/v1/yearend/:year/close.
struct YearCloseQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> result_account_id;
  std::optional<std::string> capital_account_id;
  bool skip_opening_balance = false;  // absent: false

  friend bool operator==(const YearCloseQuery&, const YearCloseQuery&) = default;
};

// The dated rates of one VAT code, or of all: GET /api/v1/vat/rates.
struct VatRateListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> vat_code_id;

  friend bool operator==(const VatRateListQuery&, const VatRateListQuery&) = default;
};

// The rate of a VAT code on a date: GET /api/v1/vat/rates/effective. The date stays text; the
// handler parses it.
struct EffectiveRateQuery {
  std::optional<std::string> company_id;
  std::string vat_code_id;
  std::string date;

  friend bool operator==(const EffectiveRateQuery&, const EffectiveRateQuery&) = default;
};

// The period of a financial report: GET /api/v1/reports/trial-balance, /balance-sheet,
// /profit-loss, /debtors, /creditors, /annual-accounts and /stats. Dates stay text here; the
// route checks them (core/query_fields.h) and refuses those it does not read.
struct ReportQuery {
  std::optional<std::string> company_id;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> date;
  std::optional<std::string> from;
  std::optional<std::string> to;

  friend bool operator==(const ReportQuery&, const ReportQuery&) = default;
};

// Filters of the margin-scheme goods register: GET /api/v1/margin/goods.
struct MarginGoodsQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> status;
  std::optional<std::string> category;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;

  friend bool operator==(const MarginGoodsQuery&, const MarginGoodsQuery&) = default;
};

// The period of the margin report: GET /api/v1/margin/report. The quarter is only range-checked
// as a u8 here; the route refuses any but 1 to 4.
struct MarginReportQuery {
  std::optional<std::string> company_id;
  std::int32_t fiscal_year = 0;
  std::optional<std::uint8_t> quarter;

  friend bool operator==(const MarginReportQuery&, const MarginReportQuery&) = default;
};

// Filters of the time registration: GET /api/v1/time-entries and /time-entries/summary.
struct TimeEntryQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> action;
  std::optional<std::int64_t> limit;

  friend bool operator==(const TimeEntryQuery&, const TimeEntryQuery&) = default;
};

// Filters of the review queue of integration drafts: GET /api/v1/integrations/drafts.
struct DraftListQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> status;
  std::optional<std::string> integration_id;
  std::optional<std::int64_t> limit;

  friend bool operator==(const DraftListQuery&, const DraftListQuery&) = default;
};

// A booking id field: required (std::int64_t) or optional (std::optional<std::int64_t>).
template <class V>
concept QueryTransactionIdKind = std::same_as<V, std::int64_t> || std::same_as<V, std::optional<std::int64_t>>;

// Things attached to one booking.
//   std::optional<std::int64_t>: GET and POST /api/v1/documents
//   std::int64_t: GET /api/v1/approvals/for-transaction, GET /api/v1/analysis/lines/by-transaction
template <QueryTransactionIdKind TransactionId>
struct TransactionRefQuery {
  std::optional<std::string> company_id;
  TransactionId transaction_id{};

  friend bool operator==(const TransactionRefQuery&, const TransactionRefQuery&) = default;
};

// A list filtered by state: GET /api/v1/mailbox/messages, GET /api/v1/questions/threads.
struct StatusQuery {
  std::optional<std::string> company_id;
  std::optional<std::string> status;

  friend bool operator==(const StatusQuery&, const StatusQuery&) = default;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(CompanyQuery);
MENDAVOR_JSON_RECORD(ForceQuery);
MENDAVOR_JSON_RECORD(SearchQuery);
MENDAVOR_JSON_RECORD(ReturnStatusKeyQuery);
MENDAVOR_JSON_RECORD(IcpQuery);
MENDAVOR_JSON_RECORD(YearCloseQuery);
MENDAVOR_JSON_RECORD(VatRateListQuery);
MENDAVOR_JSON_RECORD(EffectiveRateQuery);
MENDAVOR_JSON_RECORD(ReportQuery);
MENDAVOR_JSON_RECORD(MarginGoodsQuery);
MENDAVOR_JSON_RECORD(MarginReportQuery);
MENDAVOR_JSON_RECORD(TimeEntryQuery);
MENDAVOR_JSON_RECORD(DraftListQuery);
MENDAVOR_JSON_RECORD(StatusQuery);

// The codecs of the per-route forms; defined (and instantiated for every allowed kind) in the .cc.
#define MENDAVOR_QUERY_RECORD_TEMPLATE(Template, Concept)     \
  template <Concept V>                                        \
  struct Codec<Template<V>> {                                 \
    static bool read(Reader& reader, Template<V>& out);       \
    static void write(Writer& writer, const Template<V>& in); \
    static const RecordDesc<Template<V>>& desc();             \
  }

MENDAVOR_QUERY_RECORD_TEMPLATE(IdQuery, QueryIdKind);
MENDAVOR_QUERY_RECORD_TEMPLATE(EntityQuery, QueryIdKind);
MENDAVOR_QUERY_RECORD_TEMPLATE(FiscalYearQuery, QueryYearKind);
MENDAVOR_QUERY_RECORD_TEMPLATE(YearQuery, QueryYearKind);
MENDAVOR_QUERY_RECORD_TEMPLATE(TransactionRefQuery, QueryTransactionIdKind);

#undef MENDAVOR_QUERY_RECORD_TEMPLATE

}  // namespace mendavor::json
