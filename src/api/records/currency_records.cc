// The field tables of the currency routes' query strings and bodies.
#include "api/records/currency_records.h"

#include "json/record.h"

namespace mendavor::json {

const RecordDesc<RatesQuery>& Codec<RatesQuery>::desc() {
  static constexpr FieldDef<RatesQuery> kFields[] = {
      field<&RatesQuery::from>("from", Presence::Optional),
  };
  static constexpr RecordDesc<RatesQuery> kDesc{"RatesQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RatesQuery)

const RecordDesc<SaveRateBody>& Codec<SaveRateBody>::desc() {
  static constexpr FieldDef<SaveRateBody> kFields[] = {
      field<&SaveRateBody::from_currency>("from_currency"),
      field<&SaveRateBody::to_currency>("to_currency", Presence::Optional),
      field<&SaveRateBody::rate>("rate"),
      field<&SaveRateBody::date>("date"),
  };
  static constexpr RecordDesc<SaveRateBody> kDesc{"SaveRateBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SaveRateBody)

const RecordDesc<ConvertQuery>& Codec<ConvertQuery>::desc() {
  static constexpr FieldDef<ConvertQuery> kFields[] = {
      field<&ConvertQuery::amount>("amount"),
      field<&ConvertQuery::from>("from"),
      field<&ConvertQuery::to>("to", Presence::Optional),
      field<&ConvertQuery::date>("date", Presence::Optional),
  };
  static constexpr RecordDesc<ConvertQuery> kDesc{"ConvertQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ConvertQuery)

const RecordDesc<FetchRatesQuery>& Codec<FetchRatesQuery>::desc() {
  static constexpr FieldDef<FetchRatesQuery> kFields[] = {
      field<&FetchRatesQuery::provider>("provider", Presence::Optional),
      field<&FetchRatesQuery::base>("base", Presence::Optional),
      field<&FetchRatesQuery::date>("date", Presence::Optional),
      field<&FetchRatesQuery::currencies>("currencies", Presence::Optional),
  };
  static constexpr RecordDesc<FetchRatesQuery> kDesc{"FetchRatesQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(FetchRatesQuery)

const RecordDesc<SaveCurrencyBody>& Codec<SaveCurrencyBody>::desc() {
  static constexpr FieldDef<SaveCurrencyBody> kFields[] = {
      field<&SaveCurrencyBody::code>("code"),
      field<&SaveCurrencyBody::name>("name"),
      field<&SaveCurrencyBody::symbol>("symbol", Presence::OptionalDefaulted),
      field<&SaveCurrencyBody::decimals>("decimals", Presence::OptionalDefaulted),
      field<&SaveCurrencyBody::active>("active", Presence::OptionalDefaulted),
  };
  static constexpr RecordDesc<SaveCurrencyBody> kDesc{"SaveCurrencyBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(SaveCurrencyBody)

const RecordDesc<ToggleCurrencyBody>& Codec<ToggleCurrencyBody>::desc() {
  static constexpr FieldDef<ToggleCurrencyBody> kFields[] = {
      field<&ToggleCurrencyBody::code>("code"),
      field<&ToggleCurrencyBody::active>("active"),
  };
  static constexpr RecordDesc<ToggleCurrencyBody> kDesc{"ToggleCurrencyBody", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(ToggleCurrencyBody)

const RecordDesc<CurrencyCodeQuery>& Codec<CurrencyCodeQuery>::desc() {
  static constexpr FieldDef<CurrencyCodeQuery> kFields[] = {
      field<&CurrencyCodeQuery::code>("code", Presence::Optional),
  };
  static constexpr RecordDesc<CurrencyCodeQuery> kDesc{"CurrencyCodeQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(CurrencyCodeQuery)

const RecordDesc<RevalueQuery>& Codec<RevalueQuery>::desc() {
  static constexpr FieldDef<RevalueQuery> kFields[] = {
      field<&RevalueQuery::company_id>("company_id", Presence::Optional),
      field<&RevalueQuery::year>("year"),
      field<&RevalueQuery::period>("period"),
      field<&RevalueQuery::as_of>("as_of", Presence::Optional),
  };
  static constexpr RecordDesc<RevalueQuery> kDesc{"RevalueQuery", kFields};
  return kDesc;
}
MENDAVOR_JSON_RECORD_DEFINE(RevalueQuery)

}  // namespace mendavor::json
