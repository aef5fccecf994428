// The four statements of the quick search and their hits.
#include "search/quick_search.h"

#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "storage/row_decoders.h"

namespace mendavor::search {
namespace {

// Runs four LIKE statements in a fixed order and gathers their rows into one list of hits.
// `quick_search` builds one parameter set, company and pattern, that the four statements share,
// and hands `collect` a lambda that turns a row of that kind into a `SearchHit`. Each statement
// has its own LIMIT, so a kind with many matches cannot crowd out another.
constexpr std::string_view kRelations =
    "SELECT id, name FROM relations WHERE company_id = ?1 AND (id LIKE ?2 OR name LIKE ?2) LIMIT 10";
constexpr std::string_view kAccounts =
    "SELECT id, description FROM ledger_accounts WHERE company_id = ?1 AND (id LIKE ?2 OR description LIKE ?2) "
    "LIMIT 10";
constexpr std::string_view kBookings =
    "SELECT id, description, date, journal_id FROM transactions WHERE company_id = ?1 AND description LIKE ?2 "
    "LIMIT 10";
// The booking's journal takes part in the DISTINCT only.
constexpr std::string_view kLines =
    "SELECT DISTINCT tl.transaction_id, tl.description, t.date, t.journal_id FROM transaction_lines tl "
    "JOIN transactions t ON tl.company_id = t.company_id AND tl.transaction_id = t.id "
    "WHERE tl.company_id = ?1 AND (tl.description LIKE ?2 OR tl.doc_ref LIKE ?2) LIMIT 10";

// Runs `sql` and appends one hit per row, made by `hit`.
template <class MakeHit>
Result<void> collect(storage::Pool& pool, std::string_view sql, const storage::Params& params,
                     std::vector<SearchHit>& hits, MakeHit&& hit) {
  // The inner TRY fetches and the outer one decodes; a failure in either returns before `hits` is
  // touched.
  auto found = TRY(storage::decode_rows(TRY(pool.fetch_all(sql, params)), std::forward<MakeHit>(hit)));
  hits.insert(hits.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return {};
}

}  // namespace

Result<std::vector<SearchHit>> quick_search(storage::Pool& pool, std::string_view company_id, std::string_view text) {
  // ?1 is the company and ?2 the pattern: "rent" becomes "%rent%". An empty text becomes "%%",
  // which matches any non-NULL text.
  const storage::Params params{company_id, fmt::format("%{}%", text)};
  std::vector<SearchHit> hits;
  // The order of these calls is the order of the hits. A failing call returns at once and drops
  // the hits gathered so far.
  TRY(collect(pool, kRelations, params, hits, [&](const storage::Row& row) -> Result<SearchHit> {
    auto id = TRY(row.text("id"));
    auto name = TRY(row.text("name"));
    return SearchHit{"relation", std::move(id), std::move(name), fmt::format("/relaties.html?search={}", text)};
  }));
  TRY(collect(pool, kAccounts, params, hits, [&](const storage::Row& row) -> Result<SearchHit> {
    auto id = TRY(row.text("id"));
    auto description = TRY(row.text("description"));
    return SearchHit{"account", std::move(id), std::move(description), fmt::format("/grootboek.html?search={}", text)};
  }));
  TRY(collect(pool, kBookings, params, hits, [&](const storage::Row& row) -> Result<SearchHit> {
    // Booking ids are integers, unlike the text ids above, so they are converted for
    // `SearchHit::id`.
    auto id = TRY(row.int64("id"));
    auto label =
        fmt::format("{} - {} ({})", TRY(row.text("journal_id")), TRY(row.text("description")), TRY(row.text("date")));
    return SearchHit{"transaction", std::to_string(id), std::move(label),
                     fmt::format("/boekingen.html?search={}", text)};
  }));
  TRY(collect(pool, kLines, params, hits, [&](const storage::Row& row) -> Result<SearchHit> {
    // This is the booking's id, not the line's: two lines of one booking with different
    // descriptions give two hits with the same id.
    auto id = TRY(row.int64("transaction_id"));
    auto label = fmt::format("Line: {} ({})", TRY(row.text("description")), TRY(row.text("date")));
    return SearchHit{"transaction_line", std::to_string(id), std::move(label),
                     fmt::format("/boekingen.html?search={}", text)};
  }));
  return hits;
}

}  // namespace mendavor::search
