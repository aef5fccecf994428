// The period totals' amount rule, a reader's text of a total, and a bulk writer's batch.
#include "storage/period_totals.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "core/decimal.h"
#include "storage/kept_state.h"
#include "storage/pool.h"
#include "storage/relation_totals.h"

namespace mendavor::storage {
namespace {

// The length counts the minus and the point. It also keeps cents_of within 64 bits: fifteen nines
// without a point become just under 10^17 once multiplied by 100.
constexpr std::size_t kLongestSummedText = 15;

// Adds to a total, making it where there is none.
constexpr std::string_view kUpsertTail =
    " ON CONFLICT DO UPDATE SET cents = cents + excluded.cents, lines_0dp = lines_0dp + excluded.lines_0dp, "
    "lines_1dp = lines_1dp + excluded.lines_1dp, lines_2dp = lines_2dp + excluded.lines_2dp, "
    "lines_unsummed = lines_unsummed + excluded.lines_unsummed";

// is_posted is the literal 1 here, so a total written from memory always lands on the posted side.
// The other columns are bound in this order by write_sum.
constexpr std::string_view kAddTotal =
    "INSERT INTO period_account_totals (company_id, fiscal_year, period_number, journal_id, is_posted, account_id, "
    "debit_credit, cents, lines_0dp, lines_1dp, lines_2dp, lines_unsummed) "
    "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

// The insert trigger's own statement, for a line whose booking the writer does not hold.
constexpr std::string_view kAddLine =
    "INSERT INTO period_account_totals SELECT company_id, fiscal_year, period_number, journal_id, is_posted, "
    "account_id, debit_credit, cents, lines_0dp, lines_1dp, lines_2dp, lines_unsummed FROM period_account_terms "
    "WHERE company_id = ?1 AND transaction_id = ?2 AND line_nr = ?3";

const std::string kAddTotalSql = std::string(kAddTotal) + std::string(kUpsertTail);
// The WHERE in the SELECT matters to the syntax too: without one, SQLite would read the ON of the
// appended tail as a join condition.
const std::string kAddLineSql = std::string(kAddLine) + std::string(kUpsertTail);

constexpr std::string_view kCopyReviewCountsSql =
    "INSERT INTO booking_review_counts (company_id, review_status, bookings) "
    "SELECT ?2, review_status, bookings FROM booking_review_counts WHERE company_id = ?1 "
    "ON CONFLICT DO UPDATE SET bookings = bookings + excluded.bookings";

constexpr std::string_view kAddOpenBookingsSql =
    "INSERT INTO booking_review_counts (company_id, review_status, bookings) VALUES (?1, 'open', ?2) "
    "ON CONFLICT DO UPDATE SET bookings = bookings + excluded.bookings";

// The mark is one per company and does not nest: deferring twice leaves it as it is, and the first
// resume ends it.
constexpr std::string_view kDeferSql = "INSERT OR IGNORE INTO period_account_totals_deferred (company_id) VALUES (?1)";
constexpr std::string_view kResumeSql = "DELETE FROM period_account_totals_deferred WHERE company_id = ?1";

// No upsert tail here, unlike the review counts above: the rows are meant to be the first totals
// of the target company, not additions to existing ones.
constexpr std::string_view kCopyTotalsSql =
    "INSERT INTO period_account_totals (company_id, fiscal_year, period_number, journal_id, is_posted, account_id, "
    "debit_credit, cents, lines_0dp, lines_1dp, lines_2dp, lines_unsummed) "
    "SELECT ?2, fiscal_year, period_number, journal_id, is_posted, account_id, debit_credit, cents, lines_0dp, "
    "lines_1dp, lines_2dp, lines_unsummed FROM period_account_totals WHERE company_id = ?1";

// The lines past a key, added as their insert trigger adds one: ?1 company, (?2, ?3) the key.
const std::string kFoldLinesAfterSql =
    "INSERT INTO period_account_totals SELECT company_id, fiscal_year, period_number, journal_id, is_posted, "
    "account_id, debit_credit, cents, lines_0dp, lines_1dp, lines_2dp, lines_unsummed FROM period_account_terms "
    "WHERE company_id = ?1 AND (transaction_id, line_nr) > (?2, ?3)" +
    std::string(kUpsertTail);

// The bookings past an id, counted as their insert trigger counts one: ?1 company, ?2 the id.
constexpr std::string_view kFoldBookingsAfterSql =
    "INSERT INTO booking_review_counts (company_id, review_status, bookings) "
    "SELECT company_id, review_status, COUNT(*) FROM transactions WHERE company_id = ?1 AND id > ?2 "
    "GROUP BY company_id, review_status ON CONFLICT DO UPDATE SET bookings = bookings + excluded.bookings";
constexpr std::string_view kLastBookingSql =
    "SELECT id FROM transactions WHERE company_id = ?1 ORDER BY id DESC LIMIT 1";

// The key comes from transaction_lines itself, not from period_account_terms, so it moves past
// every line written, whether or not the terms hold a row for it.
constexpr std::string_view kLastLineSql =
    "SELECT transaction_id, line_nr FROM transaction_lines WHERE company_id = ?1 "
    "ORDER BY transaction_id DESC, line_nr DESC LIMIT 1";

// A plain range test, because std::isdigit depends on the locale and is undefined for a negative
// char, which a non-ASCII byte can be.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The amount in cents. REQUIRES: summed_places(text) == places >= 0.
std::int64_t cents_of(std::string_view text, int places) {
  // The minus and the point are passed over, so the digits are read as one whole number, then
  // scaled to cents and given their sign last. "-0.5" has one place: its digits give 5, one more
  // factor of ten gives 50, and the result is -50. "7" has none and becomes 700.
  std::int64_t value = 0;
  for (char c : text) {
    if (is_digit(c)) value = value * 10 + (c - '0');
  }
  for (int p = places; p < 2; ++p) value *= 10;
  return text.front() == '-' ? -value : value;
}

}  // namespace

PeriodTotal period_total_at(const RowView& row, int first) {
  return PeriodTotal{.cents = row.int64(first),
                     .cents_exact = row.int64(first + 1) != 0,
                     .lines_0dp = row.int64(first + 2),
                     .lines_1dp = row.int64(first + 3),
                     .lines_2dp = row.int64(first + 4),
                     .lines_unsummed = row.int64(first + 5)};
}

Result<bool> totals_complete(Pool& pool) {
  return first_pass_done(pool, "period_account_totals_complete");
}

Result<bool> totals_complete(DbTransaction& db) {
  return first_pass_done(db, "period_account_totals_complete");
}

Result<bool> review_counts_complete(Pool& pool) {
  return first_pass_done(pool, "booking_review_counts_complete");
}

// The sum reads one row per review status instead of every booking. SUM over no rows is NULL, so
// COALESCE turns a company without counts into 0.
Result<std::int64_t> company_booking_count(Pool& pool, std::string_view company_id) {
  if (!TRY(review_counts_complete(pool))) {
    return pool.fetch_int("SELECT COUNT(*) FROM transactions WHERE company_id = ?1", {company_id});
  }
  return pool.fetch_int("SELECT COALESCE(SUM(bookings), 0) FROM booking_review_counts WHERE company_id = ?1",
                        {company_id});
}

Result<void> defer_line_totals(DbTransaction& db, std::string_view company_id) {
  TRY(db.execute(kDeferSql, {TextView{company_id}}));
  return {};
}

Result<void> resume_line_totals(DbTransaction& db, std::string_view company_id) {
  TRY(db.execute(kResumeSql, {TextView{company_id}}));
  TRY(fold_pending_relation_totals(db, company_id));
  return {};
}

Result<void> copy_books_with_totals(DbTransaction& db, std::string_view from, std::string_view to,
                                    const std::function<Result<void>()>& copy) {
  // The mark must stand before `copy` writes its first row; otherwise the triggers would already
  // have built totals for `to`, and the copied ones would come on top of them. A failure on the
  // way returns without resuming, which leaves the mark in `db` until the caller rolls back.
  TRY(defer_line_totals(db, to));
  TRY(copy());
  TRY(db.execute(kCopyTotalsSql, {from, to}));
  TRY(db.execute(kCopyReviewCountsSql, {from, to}));
  TRY(copy_relation_totals(db, from, to));
  return resume_line_totals(db, to);
}

// The returned key is what the next batch passes as `after`. If the first batch writes (10, 1),
// (10, 2) and (11, 1), the result is (11, 1), and the next call adds from (11, 2) on. A line
// written later with a lower key would not be picked up.
Result<BookingLineKey> fold_lines_after(DbTransaction& db, std::string_view company_id, BookingLineKey after) {
  TRY(db.execute(kFoldLinesAfterSql, {TextView{company_id}, after.booking_id, after.line_nr}));
  auto last = TRY(db.fetch_optional(kLastLineSql, {TextView{company_id}}));
  if (!last) return after;
  return BookingLineKey{TRY(last->int64("transaction_id")), TRY(last->int64("line_nr"))};
}

Result<std::int64_t> fold_bookings_after(DbTransaction& db, std::string_view company_id, std::int64_t after) {
  TRY(db.execute(kFoldBookingsAfterSql, {TextView{company_id}, after}));
  auto last = TRY(db.fetch_optional(kLastBookingSql, {TextView{company_id}}));
  if (!last) return after;
  // The larger of the two, so that the mark never moves back and no booking is counted twice.
  return std::max(after, TRY(last->int64("id")));
}

int summed_places(std::string_view amount) {
  if (amount.empty() || amount.size() > kLongestSummedText) return -1;
  const std::size_t digits_from = amount.front() == '-' ? 1 : 0;
  // The first character after the minus must be a digit, which rules out ".5", "+5" and a lone
  // "-".
  if (digits_from >= amount.size() || !is_digit(amount[digits_from])) return -1;
  std::optional<std::size_t> point;
  for (std::size_t i = digits_from; i < amount.size(); ++i) {
    if (amount[i] == '.') {
      if (point) return -1;
      point = i;
    } else if (!is_digit(amount[i])) {
      return -1;
    }
  }
  if (!point) return 0;
  // "12.50" has five characters with its point at index 2, which leaves 2 places. "5." leaves 0
  // and "1.234" leaves 3, and both are refused.
  const std::size_t places = amount.size() - *point - 1;
  return places == 1 || places == 2 ? static_cast<int>(places) : -1;
}

std::optional<std::string> total_amount_text(const PeriodTotal& total) {
  if (!total.cents_exact || total.lines_unsummed != 0) return std::nullopt;
  if (total.lines_0dp < 0 || total.lines_1dp < 0 || total.lines_2dp < 0) return std::nullopt;
  const int places = total.lines_2dp > 0 ? 2 : total.lines_1dp > 0 ? 1 : 0;
  // The cents in one step of the last place shown. With 1250 cents and one place the unit is 10,
  // giving 125 tenths, "12.5". If only whole amounts were counted the unit is 100, and the
  // remainder of 50 shows that counts and cents disagree.
  const std::int64_t unit = places == 2 ? 1 : places == 1 ? 10 : 100;
  if (total.cents % unit != 0) return std::nullopt;
  return Decimal::from_parts(total.cents / unit, places).to_string();
}

struct PeriodTotalsBatch::State {
  struct Sum {
    std::string company_id, journal_id, account_id, debit_credit;
    std::int64_t fiscal_year = 0;
    std::int64_t period_number = 0;
    // Wider than the column, because 64 bits could overflow after some 92 of the largest amounts.
    // A sum may also pass the 64-bit range midway and come back into it before it is written.
    __int128 cents = 0;
    std::array<std::int64_t, 4> lines{};  // by places 0, 1, 2; then the lines not summed
  };

  DbTransaction* db = nullptr;
  // By the total's key as one text, built in `key` for each line without allocating.
  std::unordered_map<std::string, Sum> sums;
  std::string key;
  std::unordered_map<std::string, std::int64_t> bookings;  // by company

  // A sum beyond the whole numbers is written as a real number, as SQLite's own adding would
  // leave it, so that readers go to the lines.
  static Param cents_param(__int128 cents) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // A value written as a real fails the readers' typeof check, so cents_exact is false and
    // total_amount_text gives nothing.
    if (cents >= kMin && cents <= kMax) return static_cast<std::int64_t>(cents);
    return static_cast<double>(cents);
  }

  Result<void> write_sum(const Sum& sum) {
    TRY(db->execute(kAddTotalSql, {TextView{sum.company_id}, sum.fiscal_year, sum.period_number,
                                   TextView{sum.journal_id}, TextView{sum.account_id}, TextView{sum.debit_credit},
                                   cents_param(sum.cents), sum.lines[0], sum.lines[1], sum.lines[2], sum.lines[3]}));
    return {};
  }
};

PeriodTotalsBatch::PeriodTotalsBatch(DbTransaction& db) : state_(std::make_unique<State>()) {
  state_->db = &db;
}
// The moves and the destructor are defined here because State is incomplete in the header. A batch
// that was moved from has no state, so it may only be assigned to or destroyed.
PeriodTotalsBatch::PeriodTotalsBatch(PeriodTotalsBatch&&) noexcept = default;
PeriodTotalsBatch& PeriodTotalsBatch::operator=(PeriodTotalsBatch&&) noexcept = default;
PeriodTotalsBatch::~PeriodTotalsBatch() = default;

void PeriodTotalsBatch::add(std::string_view company_id, std::int64_t fiscal_year, std::int64_t period_number,
                            std::string_view journal_id, std::string_view account_id, std::string_view debit_credit,
                            std::string_view amount) {
  std::string& key = state_->key;
  key.clear();
  for (std::string_view part : {company_id, journal_id, account_id, debit_credit}) {
    key.append(part);
    // The separator keeps neighbouring texts apart: "ab" with "c" and "a" with "bc" would
    // otherwise share a key. The two numbers that follow have a fixed width and need none; their
    // raw bytes serve only as a key in memory.
    key.push_back('\0');
  }
  key.append(reinterpret_cast<const char*>(&fiscal_year), sizeof fiscal_year);
  key.append(reinterpret_cast<const char*>(&period_number), sizeof period_number);
  auto [at, added] = state_->sums.try_emplace(key);
  State::Sum& sum = at->second;
  // write() binds these fields and does not take the key apart, so they must be filled when the
  // sum is first made.
  if (added) {
    sum.company_id = company_id;
    sum.journal_id = journal_id;
    sum.account_id = account_id;
    sum.debit_credit = debit_credit;
    sum.fiscal_year = fiscal_year;
    sum.period_number = period_number;
  }
  const int places = summed_places(amount);
  if (places < 0) {
    // The amount adds nothing to the cents, but the count is still written, and one such line is
    // enough to send readers of this total to the lines.
    ++sum.lines[3];
    return;
  }
  sum.cents += cents_of(amount, places);
  ++sum.lines[static_cast<std::size_t>(places)];
}

// Counted apart from the lines: add() does not touch this count, so the writer calls this once per
// booking, not once per line.
void PeriodTotalsBatch::add_booking(std::string_view company_id) {
  ++state_->bookings[std::string(company_id)];
}

Result<void> PeriodTotalsBatch::add_line_from_books(std::string_view company_id, std::int64_t booking_id,
                                                    std::int64_t line_nr) {
  // Goes to the database at once rather than waiting for write(), and reads the line back, so the
  // line must already be in `db`. A line given to add() as well would be summed twice.
  TRY(state_->db->execute(kAddLineSql, {TextView{company_id}, booking_id, line_nr}));
  return {};
}

Result<void> PeriodTotalsBatch::write() {
  for (const auto& [key, sum] : state_->sums) TRY(state_->write_sum(sum));
  // The upserts add to what stands, so the sums are emptied to keep a second write() from adding
  // them again. A failed upsert returns before this, with the sums already written still held, so
  // the transaction has to be rolled back before they are written anew.
  state_->sums.clear();
  for (const auto& [company, count] : state_->bookings) {
    TRY(state_->db->execute(kAddOpenBookingsSql, {TextView{company}, count}));
  }
  state_->bookings.clear();
  return {};
}

}  // namespace mendavor::storage
