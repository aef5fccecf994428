// Field tables of the match-rule, booking and open-item records, and their answers.
#include "api/routes/bank/match_records.h"

#include <fmt/format.h>

#include "core/query_fields.h"
#include "json/record.h"
#include "json/written_member.h"

namespace mendavor::json {

using api::bank_routes::OpenItemsQuery;
using bank::BookEntry;
using bank::BookEntrySplit;
using bank::BookRequest;
using bank::MatchRule;
using bank::OpenItemRow;
using bank::OpenItemsSummaryRow;
using bank::RulePayload;

// Ties the request and answer records of match rules, bookings and open items to their JSON names
// through constexpr tables, each registered by the macro after it. The functions below the tables
// serve the open-items routes: one settles the side asked for, one turns the query's text into a
// store filter, one writes a page as JSON. The side is settled in a single place, so the filter
// and the `kind` written in the answer agree. The page writer relies on the row table for the form
// of the amounts.
constexpr FieldDef<OpenItemsQuery> kOpenItemsQueryFields[] = {
    field<&OpenItemsQuery::company_id>("company_id", Presence::Optional),
    field<&OpenItemsQuery::relation_id>("relation_id", Presence::Optional),
    field<&OpenItemsQuery::kind>("kind", Presence::Optional),
    field<&OpenItemsQuery::amount>("amount", Presence::Optional),
    field<&OpenItemsQuery::min_open>("min_open", Presence::Optional),
    field<&OpenItemsQuery::page>("page", Presence::Optional),
    field<&OpenItemsQuery::per_page>("per_page", Presence::Optional),
};
// Every member is optional, so an absent one passes decoding and gets its meaning later: `kind`
// becomes "debtor", `min_open` keeps the filter's default, `per_page` becomes kOpenItemsPerPage.
MENDAVOR_JSON_FIELDS(OpenItemsQuery, kOpenItemsQueryFields)

// Null is "absent" for the optional texts; for `enabled`, `priority`, `direction` and
// `confidence_override` it is a value of the wrong type. The array form may stop after
// `target_account_id`.
constexpr FieldDef<RulePayload> kRulePayloadFields[] = {
    field<&RulePayload::company_id>("company_id", Presence::Optional),
    field_in<&RulePayload::rule, &MatchRule::name>("name"),
    defaulting_to(field_in<&RulePayload::rule, &MatchRule::enabled>("enabled", Presence::Defaulted),
                  [](RulePayload& p) { p.rule.enabled = true; }),
    defaulting_to(field_in<&RulePayload::rule, &MatchRule::priority>("priority", Presence::Defaulted),
                  [](RulePayload& p) { p.rule.priority = 100; }),
    field_in<&RulePayload::rule, &MatchRule::counterparty_iban_pattern>("counterparty_iban_pattern",
                                                                        Presence::Optional),
    field_in<&RulePayload::rule, &MatchRule::counterparty_name_pattern>("counterparty_name_pattern",
                                                                        Presence::Optional),
    field_in<&RulePayload::rule, &MatchRule::description_pattern>("description_pattern", Presence::Optional),
    field_in<&RulePayload::rule, &MatchRule::amount_min>("amount_min", Presence::Optional),
    field_in<&RulePayload::rule, &MatchRule::amount_max>("amount_max", Presence::Optional),
    defaulting_to(field_in<&RulePayload::rule, &MatchRule::direction>("direction", Presence::Defaulted),
                  [](RulePayload& p) { p.rule.direction = "any"; }),
    field_in<&RulePayload::rule, &MatchRule::target_account_id>("target_account_id"),
    field_in<&RulePayload::rule, &MatchRule::target_relation_id>("target_relation_id", Presence::OptionalDefaulted),
    field_in<&RulePayload::rule, &MatchRule::target_vat_code>("target_vat_code", Presence::OptionalDefaulted),
    defaulting_to(
        field_in<&RulePayload::rule, &MatchRule::confidence_override>("confidence_override", Presence::Defaulted),
        [](RulePayload& p) { p.rule.confidence_override = "0.95"; }),
    field_in<&RulePayload::rule, &MatchRule::note>("note", Presence::OptionalDefaulted),
};
// `field_in` reaches through `rule`, so the body is flat: `company_id` stands beside the rule's
// own members. Row order matters to the array form; a row without a default placed after
// `target_account_id` would stop shorter arrays from being accepted.
MENDAVOR_JSON_FIELDS(RulePayload, kRulePayloadFields)

// Written only (the rule list).
constexpr FieldDef<MatchRule> kMatchRuleFields[] = {
    field<&MatchRule::id>("id"),
    field<&MatchRule::name>("name"),
    field<&MatchRule::enabled>("enabled"),
    field<&MatchRule::priority>("priority"),
    field<&MatchRule::counterparty_iban_pattern>("counterparty_iban_pattern"),
    field<&MatchRule::counterparty_name_pattern>("counterparty_name_pattern"),
    field<&MatchRule::description_pattern>("description_pattern"),
    field<&MatchRule::amount_min>("amount_min"),
    field<&MatchRule::amount_max>("amount_max"),
    field<&MatchRule::direction>("direction"),
    field<&MatchRule::target_account_id>("target_account_id"),
    field<&MatchRule::target_relation_id>("target_relation_id"),
    field<&MatchRule::target_vat_code>("target_vat_code"),
    field<&MatchRule::confidence_override>("confidence_override"),
    field<&MatchRule::note>("note"),
    field<&MatchRule::created_at>("created_at"),
    field<&MatchRule::updated_at>("updated_at"),
};
// `id`, `created_at` and `updated_at` appear here but not in the payload's table, so a rule body
// cannot set them.
MENDAVOR_JSON_FIELDS(MatchRule, kMatchRuleFields)

constexpr FieldDef<BookEntrySplit> kBookEntrySplitFields[] = {
    field<&BookEntrySplit::invoice_ref>("invoice_ref"),
    field<&BookEntrySplit::amount>("amount"),
};
MENDAVOR_JSON_FIELDS(BookEntrySplit, kBookEntrySplitFields)

constexpr FieldDef<BookEntry> kBookEntryFields[] = {
    field<&BookEntry::date>("date"),
    field<&BookEntry::amount>("amount"),
    field<&BookEntry::credit_debit>("credit_debit"),
    field<&BookEntry::description>("description"),
    field<&BookEntry::counter_account_id>("counter_account_id"),
    field<&BookEntry::relation_id>("relation_id", Presence::Optional),
    field<&BookEntry::invoice_ref>("invoice_ref", Presence::Optional),
    field<&BookEntry::splits>("splits", Presence::Optional),
};
// Each element of `splits` goes through the split table above, where `invoice_ref` is not marked
// optional as it is for the entry itself.
MENDAVOR_JSON_FIELDS(BookEntry, kBookEntryFields)

constexpr FieldDef<BookRequest> kBookRequestFields[] = {
    field<&BookRequest::company_id>("company_id", Presence::Optional),
    field<&BookRequest::journal_id>("journal_id"),
    field<&BookRequest::bank_account_id>("bank_account_id"),
    field<&BookRequest::fiscal_year>("fiscal_year"),
    field<&BookRequest::entries>("entries"),
};
// An absent `company_id` passes decoding; the booking route then hands it to
// `require_sent_company_access`, not to the check the other routes use.
MENDAVOR_JSON_FIELDS(BookRequest, kBookRequestFields)

// Answers only: the amounts with two decimals cut toward zero.
template <Decimal OpenItemRow::*Amount>
void write_two_decimals(Writer& w, const OpenItemRow& row) {
  // The member is a template argument, so each amount gets a plain function that `written_member`
  // can hold. 12.349 is written as "12.34" and -12.349 as "-12.34".
  w.string(bank::two_decimals_toward_zero(row.*Amount));
}

// Each amount is cut on its own from the row's full value, so the three written figures need not
// add up to the last cent.
constexpr FieldDef<OpenItemRow> kOpenItemRowFields[] = {
    field<&OpenItemRow::account_id>("account_id"),
    field<&OpenItemRow::relation_id>("relation_id"),
    field<&OpenItemRow::relation_name>("relation_name"),
    field<&OpenItemRow::invoice_ref>("invoice_ref"),
    field<&OpenItemRow::first_date>("first_date"),
    field<&OpenItemRow::last_date>("last_date"),
    written_member<OpenItemRow>("total_debit", write_two_decimals<&OpenItemRow::total_debit>),
    written_member<OpenItemRow>("total_credit", write_two_decimals<&OpenItemRow::total_credit>),
    written_member<OpenItemRow>("open_amount", write_two_decimals<&OpenItemRow::open_amount>),
};
MENDAVOR_JSON_FIELDS(OpenItemRow, kOpenItemRowFields)

void write_total_open(Writer& w, const OpenItemsSummaryRow& row) {
  // Fixed two decimals: 5 becomes "5.00". This does not use the cutting helper of the rows, so a
  // total may differ in its last digit from the sum of the written items.
  w.string(fmt::format("{:.2f}", row.total_open));
}

// This `count` belongs to one relation; the `count` beside `items` in the summary answer is the
// number of relations over all pages.
constexpr FieldDef<OpenItemsSummaryRow> kOpenItemsSummaryRowFields[] = {
    field<&OpenItemsSummaryRow::relation_id>("relation_id"),
    field<&OpenItemsSummaryRow::relation_name>("relation_name"),
    field<&OpenItemsSummaryRow::count>("count"),
    written_member<OpenItemsSummaryRow>("total_open", write_total_open),
};
MENDAVOR_JSON_FIELDS(OpenItemsSummaryRow, kOpenItemsSummaryRowFields)

}  // namespace mendavor::json

namespace mendavor::api::bank_routes {

Result<std::string> open_items_kind(const OpenItemsQuery& query) {
  return checked_query_choice(query.kind, "kind", {"debtor", "creditor"}, "debtor");
}

// The checks run in order and the first failure returns: with both `kind` and `amount` bad, the
// caller hears only of `kind`. Company and page are not part of the filter; the routes pass or
// apply them separately.
Result<bank::OpenItemsFilter> open_items_filter(const OpenItemsQuery& query) {
  bank::OpenItemsFilter filter;
  // Any other kind has already been refused, so a false here means "debtor".
  filter.creditor = TRY(open_items_kind(query)) == "creditor";
  filter.relation_id = query.relation_id;
  filter.amount = TRY(checked_query_decimal(query.amount, "amount"));
  // Assigned only when sent, because the filter starts with its own minimum. The test is for
  // presence, not value: `min_open=0` does replace the default.
  if (auto min_open = TRY(checked_query_decimal(query.min_open, "min_open"))) filter.min_open = *min_open;
  return filter;
}

// Nothing is sliced or checked here: `rows` must already be the page and `count` the total before
// paging. With 250 items and 100 a page, page 3 brings 50 rows and a count of 250.
std::string open_items_json(std::string_view kind, std::size_t count, const std::vector<bank::OpenItemRow>& rows,
                            const ListPage& page) {
  json::Writer w;
  w.begin_object();
  w.key("kind");
  w.string(kind);
  w.key("count");
  w.integer(static_cast<std::int64_t>(count));
  w.key("items");
  json::Codec<std::vector<bank::OpenItemRow>>::write(w, rows);
  w.key("page");
  w.integer(page.page);
  w.key("per_page");
  w.integer(page.per_page);
  w.end_object();
  // Moves the finished text out of the writer, which must not be used afterwards.
  return std::move(w).take();
}

}  // namespace mendavor::api::bank_routes
