#include "api/records/query_records.h"

#include "json/record.h"

namespace mendavor::json {

namespace {

constexpr Presence kOptional = Presence::Optional;

// A field whose presence follows its type: std::optional is optional, anything else required.
template <class V>
constexpr Presence presence_of() {
  return detail::IsOptional<V>::value ? Presence::Optional : Presence::Required;
}

}  // namespace

const RecordDesc<CompanyQuery>& Codec<CompanyQuery>::desc() {
  static constexpr FieldDef<CompanyQuery> kFields[] = {
      field<&CompanyQuery::company_id>("company_id", kOptional),
  };
  static constexpr RecordDesc<CompanyQuery> kDesc{"CompanyQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CompanyQuery)

const RecordDesc<SearchQuery>& Codec<SearchQuery>::desc() {
  static constexpr FieldDef<SearchQuery> kFields[] = {
      field<&SearchQuery::q>("q"),
      field<&SearchQuery::company_id>("company_id", kOptional),
  };
  static constexpr RecordDesc<SearchQuery> kDesc{"SearchQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SearchQuery)

const RecordDesc<ReturnStatusKeyQuery>& Codec<ReturnStatusKeyQuery>::desc() {
  static constexpr FieldDef<ReturnStatusKeyQuery> kFields[] = {
      field<&ReturnStatusKeyQuery::company_id>("company_id", kOptional),
      field<&ReturnStatusKeyQuery::fiscal_year>("fiscal_year"),
      field<&ReturnStatusKeyQuery::period_type>("period_type"),
      field<&ReturnStatusKeyQuery::period_number>("period_number"),
  };
  static constexpr RecordDesc<ReturnStatusKeyQuery> kDesc{"ReturnStatusKeyQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ReturnStatusKeyQuery)

const RecordDesc<IcpQuery>& Codec<IcpQuery>::desc() {
  static constexpr FieldDef<IcpQuery> kFields[] = {
      field<&IcpQuery::company_id>("company_id", kOptional),
      field<&IcpQuery::year>("year"),
      field<&IcpQuery::quarter>("quarter"),
  };
  static constexpr RecordDesc<IcpQuery> kDesc{"IcpQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(IcpQuery)

const RecordDesc<YearCloseQuery>& Codec<YearCloseQuery>::desc() {
  static constexpr FieldDef<YearCloseQuery> kFields[] = {
      field<&YearCloseQuery::company_id>("company_id", kOptional),
      field<&YearCloseQuery::result_account_id>("result_account_id", kOptional),
      field<&YearCloseQuery::capital_account_id>("capital_account_id", kOptional),
      field<&YearCloseQuery::skip_opening_balance>("skip_opening_balance", Presence::Defaulted),
  };
  static constexpr RecordDesc<YearCloseQuery> kDesc{"YearCloseQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(YearCloseQuery)

const RecordDesc<VatRateListQuery>& Codec<VatRateListQuery>::desc() {
  static constexpr FieldDef<VatRateListQuery> kFields[] = {
      field<&VatRateListQuery::company_id>("company_id", kOptional),
      field<&VatRateListQuery::vat_code_id>("vat_code_id", kOptional),
  };
  static constexpr RecordDesc<VatRateListQuery> kDesc{"VatRateListQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(VatRateListQuery)

const RecordDesc<EffectiveRateQuery>& Codec<EffectiveRateQuery>::desc() {
  static constexpr FieldDef<EffectiveRateQuery> kFields[] = {
      field<&EffectiveRateQuery::company_id>("company_id", kOptional),
      field<&EffectiveRateQuery::vat_code_id>("vat_code_id"),
      field<&EffectiveRateQuery::date>("date"),
  };
  static constexpr RecordDesc<EffectiveRateQuery> kDesc{"EffectiveRateQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(EffectiveRateQuery)

const RecordDesc<ReportQuery>& Codec<ReportQuery>::desc() {
  static constexpr FieldDef<ReportQuery> kFields[] = {
      field<&ReportQuery::company_id>("company_id", kOptional),
      field<&ReportQuery::fiscal_year>("fiscal_year", kOptional),
      field<&ReportQuery::date>("date", kOptional),
      field<&ReportQuery::from>("from", kOptional),
      field<&ReportQuery::to>("to", kOptional),
  };
  static constexpr RecordDesc<ReportQuery> kDesc{"ReportQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ReportQuery)

const RecordDesc<MarginGoodsQuery>& Codec<MarginGoodsQuery>::desc() {
  static constexpr FieldDef<MarginGoodsQuery> kFields[] = {
      field<&MarginGoodsQuery::company_id>("company_id", kOptional),
      field<&MarginGoodsQuery::status>("status", kOptional),
      field<&MarginGoodsQuery::category>("category", kOptional),
      field<&MarginGoodsQuery::date_from>("date_from", kOptional),
      field<&MarginGoodsQuery::date_to>("date_to", kOptional),
  };
  static constexpr RecordDesc<MarginGoodsQuery> kDesc{"MarginGoodsQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(MarginGoodsQuery)

const RecordDesc<MarginReportQuery>& Codec<MarginReportQuery>::desc() {
  static constexpr FieldDef<MarginReportQuery> kFields[] = {
      field<&MarginReportQuery::company_id>("company_id", kOptional),
      field<&MarginReportQuery::fiscal_year>("fiscal_year"),
      field<&MarginReportQuery::quarter>("quarter", kOptional),
  };
  static constexpr RecordDesc<MarginReportQuery> kDesc{"MarginReportQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(MarginReportQuery)

const RecordDesc<TimeEntryQuery>& Codec<TimeEntryQuery>::desc() {
  static constexpr FieldDef<TimeEntryQuery> kFields[] = {
      field<&TimeEntryQuery::company_id>("company_id", kOptional),
      field<&TimeEntryQuery::from>("from", kOptional),
      field<&TimeEntryQuery::to>("to", kOptional),
      field<&TimeEntryQuery::action>("action", kOptional),
      field<&TimeEntryQuery::limit>("limit", kOptional),
  };
  static constexpr RecordDesc<TimeEntryQuery> kDesc{"TimeEntryQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(TimeEntryQuery)

const RecordDesc<DraftListQuery>& Codec<DraftListQuery>::desc() {
  static constexpr FieldDef<DraftListQuery> kFields[] = {
      field<&DraftListQuery::company_id>("company_id", kOptional),
      field<&DraftListQuery::status>("status", kOptional),
      field<&DraftListQuery::integration_id>("integration_id", kOptional),
      field<&DraftListQuery::limit>("limit", kOptional),
  };
  static constexpr RecordDesc<DraftListQuery> kDesc{"DraftListQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(DraftListQuery)

const RecordDesc<StatusQuery>& Codec<StatusQuery>::desc() {
  static constexpr FieldDef<StatusQuery> kFields[] = {
      field<&StatusQuery::company_id>("company_id", kOptional),
      field<&StatusQuery::status>("status", kOptional),
  };
  static constexpr RecordDesc<StatusQuery> kDesc{"StatusQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(StatusQuery)

// ---------------------------------------------------------------- per-route forms

template <QueryIdKind V>
const RecordDesc<IdQuery<V>>& Codec<IdQuery<V>>::desc() {
  using Q = IdQuery<V>;
  static constexpr FieldDef<Q> kFields[] = {
      field<&Q::id>("id", presence_of<V>()),
  };
  static constexpr RecordDesc<Q> kDesc{"IdQuery", kFields};
  return kDesc;
}

template <QueryIdKind V>
const RecordDesc<EntityQuery<V>>& Codec<EntityQuery<V>>::desc() {
  using Q = EntityQuery<V>;
  static constexpr FieldDef<Q> kFields[] = {
      field<&Q::id>("id", presence_of<V>()),
      field<&Q::company_id>("company_id", kOptional),
  };
  static constexpr RecordDesc<Q> kDesc{"EntityQuery", kFields};
  return kDesc;
}

template <QueryYearKind V>
const RecordDesc<FiscalYearQuery<V>>& Codec<FiscalYearQuery<V>>::desc() {
  using Q = FiscalYearQuery<V>;
  static constexpr FieldDef<Q> kFields[] = {
      field<&Q::company_id>("company_id", kOptional),
      field<&Q::fiscal_year>("fiscal_year", presence_of<V>()),
  };
  static constexpr RecordDesc<Q> kDesc{"FiscalYearQuery", kFields};
  return kDesc;
}

template <QueryYearKind V>
const RecordDesc<YearQuery<V>>& Codec<YearQuery<V>>::desc() {
  using Q = YearQuery<V>;
  static constexpr FieldDef<Q> kFields[] = {
      field<&Q::company_id>("company_id", kOptional),
      field<&Q::year>("year", presence_of<V>()),
  };
  static constexpr RecordDesc<Q> kDesc{"YearQuery", kFields};
  return kDesc;
}

template <QueryTransactionIdKind V>
const RecordDesc<TransactionRefQuery<V>>& Codec<TransactionRefQuery<V>>::desc() {
  using Q = TransactionRefQuery<V>;
  static constexpr FieldDef<Q> kFields[] = {
      field<&Q::company_id>("company_id", kOptional),
      field<&Q::transaction_id>("transaction_id", presence_of<V>()),
  };
  static constexpr RecordDesc<Q> kDesc{"TransactionRefQuery", kFields};
  return kDesc;
}

// read and write through the table, and one instantiation per allowed kind.
#define MENDAVOR_QUERY_RECORD_TEMPLATE_DEFINE(Template, Concept)          \
  template <Concept V>                                                    \
  bool Codec<Template<V>>::read(Reader& reader, Template<V>& out) {       \
    return read_record(reader, out, desc());                              \
  }                                                                       \
  template <Concept V>                                                    \
  void Codec<Template<V>>::write(Writer& writer, const Template<V>& in) { \
    write_record(writer, in, desc());                                     \
  }

MENDAVOR_QUERY_RECORD_TEMPLATE_DEFINE(IdQuery, QueryIdKind)
MENDAVOR_QUERY_RECORD_TEMPLATE_DEFINE(EntityQuery, QueryIdKind)
MENDAVOR_QUERY_RECORD_TEMPLATE_DEFINE(FiscalYearQuery, QueryYearKind)
MENDAVOR_QUERY_RECORD_TEMPLATE_DEFINE(YearQuery, QueryYearKind)
MENDAVOR_QUERY_RECORD_TEMPLATE_DEFINE(TransactionRefQuery, QueryTransactionIdKind)

#undef MENDAVOR_QUERY_RECORD_TEMPLATE_DEFINE

template struct Codec<IdQuery<std::string>>;
template struct Codec<IdQuery<std::optional<std::string>>>;
template struct Codec<IdQuery<std::int64_t>>;
template struct Codec<IdQuery<std::optional<std::int64_t>>>;
template struct Codec<EntityQuery<std::string>>;
template struct Codec<EntityQuery<std::optional<std::string>>>;
template struct Codec<EntityQuery<std::int64_t>>;
template struct Codec<EntityQuery<std::optional<std::int64_t>>>;
template struct Codec<FiscalYearQuery<std::int32_t>>;
template struct Codec<FiscalYearQuery<std::optional<std::int32_t>>>;
template struct Codec<YearQuery<std::int32_t>>;
template struct Codec<YearQuery<std::optional<std::int32_t>>>;
template struct Codec<TransactionRefQuery<std::int64_t>>;
template struct Codec<TransactionRefQuery<std::optional<std::int64_t>>>;

}  // namespace mendavor::json
