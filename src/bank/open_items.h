// Open items: invoices on the trade-debtor (13...) or trade-creditor (16...) accounts whose booked
// lines do not cancel out yet. The lines are grouped per account, relation and invoice reference;
// lines without an invoice reference, lines of period 0 and lines of an opening journal never
// count. Read by the import's open-item matching and by the open-items routes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

// One booked line that counts toward an open item, as the database holds it.
struct OpenItemLine {
  std::string_view account_id;
  std::optional<std::string_view> relation_id;
  std::string_view invoice_ref;
  std::optional<std::string_view> debit_credit;
  std::optional<std::string_view> amount;  // the amount in the base currency where the line has one
  std::optional<std::string_view> effective_date;
};

// Calls `visit` for each line of the company that counts toward an open item: on a ledger account
// of the company whose number begins with one of `account_prefixes`, with an invoice reference,
// in a booking outside period 0 and outside journals of type "Opening". With `relation_id`, only
// lines of that relation; with `with_relation_only`, only lines that have a relation. The views
// live for the call. `visit` returning false ends the walk (no error).
// Failure: Storage (a database failure).
Result<void> visit_open_item_lines(storage::Pool& pool, std::string_view company_id,
                                   std::initializer_list<std::string_view> account_prefixes,
                                   const std::optional<std::string>& relation_id, bool with_relation_only,
                                   const std::function<bool(const OpenItemLine&)>& visit);

// A line's amount text read as a decimal after trimming white space; a text that does not read,
// or none, counts 0.
Decimal open_item_line_amount(std::optional<std::string_view> text);

// One account, relation and invoice reference with its totals (line amounts in the base currency
// where a line has one; a text that does not read as a decimal counts 0).
struct OpenItemGroup {
  std::string account_id;
  std::optional<std::string> relation_id;
  std::string invoice_ref;
  std::optional<std::string> first_date;  // smallest effective date, compared as text
  std::optional<std::string> last_date;
  Decimal total_debit;
  Decimal total_credit;
};

// The groups of the company's lines on the accounts beginning with `account_prefix` ("13" or
// "16"), in no fixed order. With `relation_id`, only lines of that relation; with
// `with_relation_only`, only lines that have a relation.
// Failure: Storage (a database failure, or a total beyond the range of Decimal).
Result<std::vector<OpenItemGroup>> load_open_item_groups(storage::Pool& pool, std::string_view company_id,
                                                         std::string_view account_prefix,
                                                         const std::optional<std::string>& relation_id,
                                                         bool with_relation_only);

// What /open-items lists: which side, an optional relation, an optional amount the open amount
// must match within 0.01 (signs ignored), and the smallest open amount (absolute) listed.
struct OpenItemsFilter {
  bool creditor = false;  // accounts 16..., open = credit - debit; else 13..., debit - credit
  std::optional<std::string> relation_id;
  std::optional<Decimal> amount;
  Decimal min_open = Decimal::from_parts(1, 2);
};

struct OpenItemRow {
  std::string account_id;
  std::optional<std::string> relation_id;
  std::optional<std::string> relation_name;
  std::string invoice_ref;
  std::optional<std::string> first_date;
  std::optional<std::string> last_date;
  Decimal total_debit;
  Decimal total_credit;
  Decimal open_amount;
};

// The company's open items by the filter: latest last date first (undated last), then by
// invoice reference, account and relation (none first). Read from the open items the schema keeps
// (open_item_totals, storage/relation_totals.h) where they stand for the lines, so the cost grows
// with the open items, not with the lines; else from the lines. Failure: Storage.
Result<std::vector<OpenItemRow>> list_open_items(storage::Pool& pool, std::string_view company_id,
                                                 const OpenItemsFilter& filter);

// One page of the list: `count` the rows of every page, `rows` those from `offset` on, at most
// `limit` of them.
struct OpenItemsPage {
  std::size_t count = 0;
  std::vector<OpenItemRow> rows;
};

// One page of what list_open_items lists, in its order. From the kept open items the page is read
// through the index of the list's order, and the count from the kept counts per account (and
// relation, open_item_counts and open_item_relation_sums), cut by an amount filter to the items
// in its range through an index of the open cents per account, so a page costs a page and the
// count a few seeks (no line, no walk of the open items); else the whole list from the lines,
// cut to the page.
// Failure: Storage.
Result<OpenItemsPage> list_open_items_page(storage::Pool& pool, std::string_view company_id,
                                           const OpenItemsFilter& filter, std::size_t offset, std::size_t limit);

// One relation's share of a list: its items counted and their open amounts added.
struct OpenItemsSummaryRow {
  std::string relation_id;
  std::optional<std::string> relation_name;
  std::int64_t count = 0;
  double total_open = 0;
};

// The items of `rows` that carry a relation id, summed per relation (the first name given wins),
// largest total first (equal totals by relation id). The totals add the open amounts as the list
// prints them (two_decimals_toward_zero), read as floating-point numbers.
std::vector<OpenItemsSummaryRow> summarize_open_items(const std::vector<OpenItemRow>& rows);

// The summary of what list_open_items lists by `filter`, from the kept state where the kept open
// items stand for the lines: the kept sums per relation (open_item_relation_sums, a row per
// relation and account), less the items below a smallest amount above a cent; for an amount, the
// items in its range alone (both through the index of the open cents per account). Else, and for
// an amount beside settled items, it sums the list. Equal totals come by relation id.
// Failure: Storage.
Result<std::vector<OpenItemsSummaryRow>> summarize_open_items(storage::Pool& pool, std::string_view company_id,
                                                              const OpenItemsFilter& filter);

// Calls `visit` for each kept open item on the debtor and the creditor accounts that names a
// relation and whose open amount (debit minus credit, in cents) is not zero, and answers true;
// visits nothing and answers false where the kept open items do not stand for the lines (then
// read them with visit_open_item_lines). The views live for the call. Failure: Storage.
Result<bool> visit_kept_relation_open_items(
    storage::Pool& pool, std::string_view company_id,
    const std::function<void(std::string_view relation_id, std::string_view invoice_ref, std::int64_t open_cents)>&
        visit);

// `value` with two decimals, further digits dropped toward zero, missing ones filled ("12.5" ->
// "12.50", "12.345" -> "12.34", "-0.001" -> "0.00").
std::string two_decimals_toward_zero(const Decimal& value);

}  // namespace mendavor::bank
