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

constexpr FieldDef<CompanyQuery> kCompanyQueryFields[] = {
    field<&CompanyQuery::company_id>("company_id", kOptional),
};
MENDAVOR_JSON_FIELDS(CompanyQuery, kCompanyQueryFields)

constexpr FieldDef<ForceQuery> kForceQueryFields[] = {
    field<&ForceQuery::force>("force", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(ForceQuery, kForceQueryFields)

constexpr FieldDef<SearchQuery> kSearchQueryFields[] = {
    field<&SearchQuery::q>("q"),
    field<&SearchQuery::company_id>("company_id", kOptional),
};
MENDAVOR_JSON_FIELDS(SearchQuery, kSearchQueryFields)

constexpr FieldDef<ReturnStatusKeyQuery> kReturnStatusKeyQueryFields[] = {
    field<&ReturnStatusKeyQuery::company_id>("company_id", kOptional),
    field<&ReturnStatusKeyQuery::fiscal_year>("fiscal_year"),
    field<&ReturnStatusKeyQuery::period_type>("period_type"),
    field<&ReturnStatusKeyQuery::period_number>("period_number"),
};
MENDAVOR_JSON_FIELDS(ReturnStatusKeyQuery, kReturnStatusKeyQueryFields)

constexpr FieldDef<IcpQuery> kIcpQueryFields[] = {
    field<&IcpQuery::company_id>("company_id", kOptional),
    field<&IcpQuery::year>("year"),
    field<&IcpQuery::quarter>("quarter"),
};
MENDAVOR_JSON_FIELDS(IcpQuery, kIcpQueryFields)

constexpr FieldDef<YearCloseQuery> kYearCloseQueryFields[] = {
    field<&YearCloseQuery::company_id>("company_id", kOptional),
    field<&YearCloseQuery::result_account_id>("result_account_id", kOptional),
    field<&YearCloseQuery::capital_account_id>("capital_account_id", kOptional),
    field<&YearCloseQuery::skip_opening_balance>("skip_opening_balance", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(YearCloseQuery, kYearCloseQueryFields)

constexpr FieldDef<VatRateListQuery> kVatRateListQueryFields[] = {
    field<&VatRateListQuery::company_id>("company_id", kOptional),
    field<&VatRateListQuery::vat_code_id>("vat_code_id", kOptional),
};
MENDAVOR_JSON_FIELDS(VatRateListQuery, kVatRateListQueryFields)

constexpr FieldDef<EffectiveRateQuery> kEffectiveRateQueryFields[] = {
    field<&EffectiveRateQuery::company_id>("company_id", kOptional),
    field<&EffectiveRateQuery::vat_code_id>("vat_code_id"),
    field<&EffectiveRateQuery::date>("date"),
};
MENDAVOR_JSON_FIELDS(EffectiveRateQuery, kEffectiveRateQueryFields)

constexpr FieldDef<ReportQuery> kReportQueryFields[] = {
    field<&ReportQuery::company_id>("company_id", kOptional),
    field<&ReportQuery::fiscal_year>("fiscal_year", kOptional),
    field<&ReportQuery::date>("date", kOptional),
    field<&ReportQuery::from>("from", kOptional),
    field<&ReportQuery::to>("to", kOptional),
};
MENDAVOR_JSON_FIELDS(ReportQuery, kReportQueryFields)

constexpr FieldDef<MarginGoodsQuery> kMarginGoodsQueryFields[] = {
    field<&MarginGoodsQuery::company_id>("company_id", kOptional),
    field<&MarginGoodsQuery::status>("status", kOptional),
    field<&MarginGoodsQuery::category>("category", kOptional),
    field<&MarginGoodsQuery::date_from>("date_from", kOptional),
    field<&MarginGoodsQuery::date_to>("date_to", kOptional),
};
MENDAVOR_JSON_FIELDS(MarginGoodsQuery, kMarginGoodsQueryFields)

constexpr FieldDef<MarginReportQuery> kMarginReportQueryFields[] = {
    field<&MarginReportQuery::company_id>("company_id", kOptional),
    field<&MarginReportQuery::fiscal_year>("fiscal_year"),
    field<&MarginReportQuery::quarter>("quarter", kOptional),
};
MENDAVOR_JSON_FIELDS(MarginReportQuery, kMarginReportQueryFields)

constexpr FieldDef<TimeEntryQuery> kTimeEntryQueryFields[] = {
    field<&TimeEntryQuery::company_id>("company_id", kOptional),
    field<&TimeEntryQuery::from>("from", kOptional),
    field<&TimeEntryQuery::to>("to", kOptional),
    field<&TimeEntryQuery::action>("action", kOptional),
    field<&TimeEntryQuery::limit>("limit", kOptional),
};
MENDAVOR_JSON_FIELDS(TimeEntryQuery, kTimeEntryQueryFields)

constexpr FieldDef<DraftListQuery> kDraftListQueryFields[] = {
    field<&DraftListQuery::company_id>("company_id", kOptional),
    field<&DraftListQuery::status>("status", kOptional),
    field<&DraftListQuery::integration_id>("integration_id", kOptional),
    field<&DraftListQuery::limit>("limit", kOptional),
};
MENDAVOR_JSON_FIELDS(DraftListQuery, kDraftListQueryFields)

constexpr FieldDef<StatusQuery> kStatusQueryFields[] = {
    field<&StatusQuery::company_id>("company_id", kOptional),
    field<&StatusQuery::status>("status", kOptional),
};
MENDAVOR_JSON_FIELDS(StatusQuery, kStatusQueryFields)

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
