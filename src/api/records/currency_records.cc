// The field tables of the currency routes' query strings and bodies.
#include "api/records/currency_records.h"

#include "json/record.h"

namespace mendavor::json {

// Since `from` is optional, a query without it passes the reader, and the code that receives the
// record has to handle the empty case.
constexpr FieldDef<RatesQuery> kRatesQueryFields[] = {
    field<&RatesQuery::from>("from", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(RatesQuery, kRatesQueryFields)

constexpr FieldDef<SaveRateBody> kSaveRateBodyFields[] = {
    field<&SaveRateBody::from_currency>("from_currency"),
    field<&SaveRateBody::to_currency>("to_currency", Presence::Optional),
    field<&SaveRateBody::rate>("rate"),
    field<&SaveRateBody::date>("date"),
};
// to_currency is optional but stands before two required fields. In the array form it must be
// given as null when it is not wanted, or the rate and date would each move up one place.
MENDAVOR_JSON_FIELDS(SaveRateBody, kSaveRateBodyFields)

constexpr FieldDef<ConvertQuery> kConvertQueryFields[] = {
    field<&ConvertQuery::amount>("amount"),
    field<&ConvertQuery::from>("from"),
    field<&ConvertQuery::to>("to", Presence::Optional),
    field<&ConvertQuery::date>("date", Presence::Optional),
};
// The reader insists only on the amount and the source currency. No fallback for the target or the
// date is set in this table, so that choice belongs to the code that uses the record.
MENDAVOR_JSON_FIELDS(ConvertQuery, kConvertQueryFields)

constexpr FieldDef<FetchRatesQuery> kFetchRatesQueryFields[] = {
    field<&FetchRatesQuery::provider>("provider", Presence::Optional),
    field<&FetchRatesQuery::base>("base", Presence::Optional),
    field<&FetchRatesQuery::date>("date", Presence::Optional),
    field<&FetchRatesQuery::currencies>("currencies", Presence::Optional),
};
// No key is required, so an empty query string is accepted.
MENDAVOR_JSON_FIELDS(FetchRatesQuery, kFetchRatesQueryFields)

constexpr FieldDef<SaveCurrencyBody> kSaveCurrencyBodyFields[] = {
    field<&SaveCurrencyBody::code>("code"),
    field<&SaveCurrencyBody::name>("name"),
    field<&SaveCurrencyBody::symbol>("symbol", Presence::OptionalDefaulted),
    field<&SaveCurrencyBody::decimals>("decimals", Presence::OptionalDefaulted),
    field<&SaveCurrencyBody::active>("active", Presence::OptionalDefaulted),
};
// The three fields that may be absent or null stand last, so the array form can stop early:
// ["EUR","Euro"] is enough. A required field added after them would end that, so it belongs before
// symbol.
MENDAVOR_JSON_FIELDS(SaveCurrencyBody, kSaveCurrencyBodyFields)

constexpr FieldDef<ToggleCurrencyBody> kToggleCurrencyBodyFields[] = {
    field<&ToggleCurrencyBody::code>("code"),
    field<&ToggleCurrencyBody::active>("active"),
};
// Unlike in the save body, `active` is required here: a toggle that does not say which state it
// wants is refused, not read as either one.
MENDAVOR_JSON_FIELDS(ToggleCurrencyBody, kToggleCurrencyBodyFields)

constexpr FieldDef<CurrencyCodeQuery> kCurrencyCodeQueryFields[] = {
    field<&CurrencyCodeQuery::code>("code", Presence::Optional),
};
// A missing code is not refused by the reader, so the caller must check for it before using the
// value.
MENDAVOR_JSON_FIELDS(CurrencyCodeQuery, kCurrencyCodeQueryFields)

constexpr FieldDef<RevalueQuery> kRevalueQueryFields[] = {
    field<&RevalueQuery::company_id>("company_id", Presence::Optional),
    field<&RevalueQuery::year>("year"),
    field<&RevalueQuery::period>("period"),
    field<&RevalueQuery::as_of>("as_of", Presence::Optional),
};
// Year and period must both be given, while the company and the as_of date may be left out.
MENDAVOR_JSON_FIELDS(RevalueQuery, kRevalueQueryFields)

constexpr FieldDef<currency::ExchangeRateRow> kExchangeRateRowFields[] = {
    field<&currency::ExchangeRateRow::id>("id"),
    field<&currency::ExchangeRateRow::from_currency>("from_currency"),
    field<&currency::ExchangeRateRow::to_currency>("to_currency"),
    field<&currency::ExchangeRateRow::rate>("rate"),
    field<&currency::ExchangeRateRow::date>("date"),
};
MENDAVOR_JSON_FIELDS(currency::ExchangeRateRow, kExchangeRateRowFields)

constexpr FieldDef<currency::Currency> kCurrencyFields[] = {
    field<&currency::Currency::code>("code"),     field<&currency::Currency::name>("name"),
    field<&currency::Currency::symbol>("symbol"), field<&currency::Currency::decimals>("decimals"),
    field<&currency::Currency::active>("active"),
};
// These are the same five keys in the same order as in the save body, but in a separate table. A
// new currency property that clients can both set and see needs an entry in each.
MENDAVOR_JSON_FIELDS(currency::Currency, kCurrencyFields)

constexpr FieldDef<currency::Conversion> kConversionFields[] = {
    field<&currency::Conversion::amount>("amount"),
    field<&currency::Conversion::rate>("rate"),
    field<&currency::Conversion::converted>("converted"),
};
// The rate stands beside the amount and the result, so a client can see which rate gave the
// converted figure without a second request.
MENDAVOR_JSON_FIELDS(currency::Conversion, kConversionFields)

constexpr FieldDef<currency::RevaluationItem> kRevaluationItemFields[] = {
    field<&currency::RevaluationItem::account_id>("account_id"),
    field<&currency::RevaluationItem::relation_id>("relation_id"),
    field<&currency::RevaluationItem::invoice_ref>("invoice_ref"),
    field<&currency::RevaluationItem::currency>("currency"),
    field<&currency::RevaluationItem::original_amount>("original_amount"),
    field<&currency::RevaluationItem::historical_base>("historical_base"),
    field<&currency::RevaluationItem::current_base>("current_base"),
    field<&currency::RevaluationItem::delta>("delta"),
};
// The wire names are the quoted strings, not the member names. Renaming a member leaves the JSON
// unchanged, whereas editing a string changes what clients see.
MENDAVOR_JSON_FIELDS(currency::RevaluationItem, kRevaluationItemFields)

}  // namespace mendavor::json
