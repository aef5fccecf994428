// Loading a company's lines for the anomaly detection and grouping what it finds per booking.
#include "bookings/anomaly_list.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/clock.h"
#include "ledger/reference_checks.h"
#include "storage/pool.h"

namespace mendavor::bookings {
namespace {

// Bookings of this many fiscal years before the current one take part, besides the current one.
constexpr int kYearsBack = 4;

// The lines of the company's bookings from the lowest year on, without reversals and the
// bookings they reverse; handed to the visitor without building result rows.
constexpr std::string_view kLinesSql =
    "SELECT visit_rows(tl.transaction_id, tl.account_id, tl.relation_id, tl.invoice_ref, "
    "COALESCE(tl.base_amount, tl.amount), t.date, t.description, t.journal_id, t.fiscal_year, t.period_number, "
    "la.account_type, la.description, r.name) "
    "FROM transaction_lines tl JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "LEFT JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "LEFT JOIN relations r ON r.company_id = tl.company_id AND r.id = tl.relation_id "
    "WHERE tl.company_id = ?1 AND t.fiscal_year >= ?2 AND t.reverses_id IS NULL AND t.id NOT IN ( SELECT reverses_id "
    "FROM transactions WHERE company_id = ?1 AND reverses_id IS NOT NULL)";

// Hashes a fiscal year and quarter. The factor 8 leaves room for quarters 1 to 4, so neighbouring
// years do not overlap: 2024 gives 16193 to 16196, and 2025 starts at 16201.
struct QuarterHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& key) const noexcept {
    return std::hash<std::int64_t>{}(key.first * 8 + key.second);
  }
};

// Hashes a booking id with the stored text of an anomaly kind, the pair by which a dismissal is
// looked up.
struct DismissalHash {
  std::size_t operator()(const std::pair<std::int64_t, std::string>& key) const noexcept {
    return std::hash<std::int64_t>{}(key.first) * 31 + std::hash<std::string>{}(key.second);
  }
};

// Owned copies of what the list shows about a candidate booking, kept because the row they come
// from is gone once the visit moves on.
struct BookingInfo {
  std::string date;
  std::string description;
  std::string journal_id;
};

// Gives -1 for a character that is no digit, which `line_date` uses to reject the short form.
int digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// A stored date "%Y-%m-%d"; 1970-01-01 when it is not one. The common ten-character form is read
// directly, anything else through the date parser.
Date line_date(std::string_view text) {
  static const Date kEpoch{std::chrono::year{1970}, std::chrono::month{1}, std::chrono::day{1}};
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    int parts[8];
    const int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    bool digits = true;
    // After the first non-digit the `&&` stops further assignments and leaves the rest of `parts`
    // unset, so `parts` may be read only when `digits` is true.
    for (int i = 0; i < 8; ++i) digits = digits && (parts[i] = digit(text[at[i]])) >= 0;
    if (digits) {
      Date date{std::chrono::year{parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3]},
                std::chrono::month{static_cast<unsigned>(parts[4] * 10 + parts[5])},
                std::chrono::day{static_cast<unsigned>(parts[6] * 10 + parts[7])}};
      // The shape alone does not make a date: "2024-02-30" passes the digit test but is no
      // calendar day, and becomes the epoch without a try at the parser.
      return date.ok() ? date : kEpoch;
    }
  }
  auto parsed = parse_date(text);
  return parsed ? *parsed : kEpoch;
}

// Every account that one of the company's VAT codes books on.
Result<std::unordered_set<std::string>> vat_accounts(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all("SELECT to_pay_account_id, to_claim_account_id FROM vat_codes WHERE company_id = ?1",
                                 {company_id}));
  // A set, because several VAT codes may book on the same account and the caller only asks whether
  // an account is in it.
  std::unordered_set<std::string> accounts;
  for (const storage::Row& row : rows) {
    for (std::string_view column : {"to_pay_account_id", "to_claim_account_id"}) {
      if (auto account = row.lenient_text(column)) accounts.insert(std::move(*account));
    }
  }
  return accounts;
}

// The quarters that have a return status row, as fiscal year and quarter. The presence of the row
// is what counts; their bookings become history, and bookings of other quarters become candidates.
Result<std::unordered_set<std::pair<std::int64_t, std::int64_t>, QuarterHash>> filed_quarters(
    storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT fiscal_year, period_number FROM vat_return_status WHERE company_id = ?1 AND period_type = 'quarter'",
      {company_id}));
  std::unordered_set<std::pair<std::int64_t, std::int64_t>, QuarterHash> quarters;
  for (const storage::Row& row : rows) quarters.emplace(TRY(row.int64("fiscal_year")), TRY(row.int64("period_number")));
  return quarters;
}

// The kind is kept as text and has to match `anomaly_kind_text` exactly for a dismissal to take
// effect.
Result<std::unordered_set<std::pair<std::int64_t, std::string>, DismissalHash>> dismissals(
    storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all("SELECT transaction_id, anomaly_type FROM anomaly_dismissals WHERE company_id = ?1",
                                 {company_id}));
  std::unordered_set<std::pair<std::int64_t, std::string>, DismissalHash> dismissed;
  for (const storage::Row& row : rows)
    dismissed.emplace(TRY(row.int64("transaction_id")), TRY(row.text("anomaly_type")));
  return dismissed;
}

}  // namespace

// Reads the VAT accounts and filed quarters first, since the visitor needs both to classify each
// line and to pick the candidates. The collected lines then go through the detection, dismissed
// findings drop out, and the rest is grouped into one item per booking.
Result<AnomalyList> list_anomalies(storage::Pool& pool, std::string_view company_id) {
  // In 2025 this gives 2021, so fiscal years from 2021 on take part.
  const int lowest_year = static_cast<int>(clock::today_local().year()) - kYearsBack;
  const auto vat = TRY(vat_accounts(pool, company_id));
  const auto filed = TRY(filed_quarters(pool, company_id));

  AnomalyList list;
  CandidateSet candidates;
  std::unordered_map<std::int64_t, BookingInfo> info;
  std::vector<AnomalyLine> lines;
  // Set inside the visitor, whose return value cannot carry an error, and turned into a failure
  // after the visit.
  bool damaged = false;
  // Needed because `last_transaction` starts at 0: a first booking with id 0 would otherwise look
  // like a continuation.
  bool first_line = true;
  std::int64_t last_transaction = 0;
  TRY(pool.visit_rows(kLinesSql, {company_id, lowest_year}, [&](const storage::RowView& row) {
    // The numbers passed to `row` are positions in the SELECT list of `kLinesSql`, from 0 for the
    // booking id to 12 for the relation name, so the two must change together.
    auto account = row.text(1);
    auto amount_text = row.text(4);
    auto date = row.text(5);
    if (!account || !amount_text || !date) {
      damaged = true;  // NOT NULL columns: only a damaged file gets here
      return false;
    }
    AnomalyLine line;
    line.transaction_id = row.int64(0);
    line.account_id.assign(*account);
    if (auto relation = row.text(2)) line.relation_id.emplace(*relation);
    if (auto ref = row.text(3)) line.invoice_ref.emplace(*ref);
    auto amount = Decimal::parse(*amount_text);
    line.amount = amount ? *amount : Decimal();
    line.date = line_date(*date);

    // Tested before the account type, so that a VAT account of type ProfitLoss still counts as a
    // VAT line.
    if (vat.contains(line.account_id)) {
      line.line_class = LineClass::VatLine;
    } else if (row.text(10) == std::optional<std::string_view>("ProfitLoss")) {
      line.line_class = LineClass::ProfitLossAccountLine;
    } else {
      // Also takes accounts missing from the chart, for which the LEFT JOIN gives no type.
      line.line_class = LineClass::OtherLine;
    }

    // The lines of a booking come one after the other: its candidacy and its info are settled at
    // its first line. Only candidates are ever reported, so only theirs is kept.
    if (line.transaction_id != last_transaction || first_line) {
      first_line = false;
      last_transaction = line.transaction_id;
      const std::int64_t fiscal_year = row.int64(8);
      // Integer division maps periods 1 to 3 to quarter 1, period 4 to (4 - 1) / 3 + 1 = 2 and
      // period 12 to 4.
      const std::int64_t quarter = (row.int64(9) - 1) / 3 + 1;
      if (!filed.contains({fiscal_year, quarter}) && candidates.insert(line.transaction_id).second) {
        auto description = row.text(6);
        auto journal = row.text(7);
        if (!description || !journal) {
          damaged = true;
          return false;
        }
        info.emplace(line.transaction_id,
                     BookingInfo{std::string(*date), std::string(*description), std::string(*journal)});
      }
    }

    // Balance lines without an invoice reference are a third of the books and judge nothing.
    if (!takes_part(line)) return true;
    // Labels are gathered from history lines too, because a finding can name a usual VAT account
    // that appears in history alone.
    if (auto description = row.text(11); description && !list.labels.account_descriptions.contains(line.account_id)) {
      list.labels.account_descriptions.emplace(line.account_id, *description);
    }
    if (auto name = row.text(12); name && line.relation_id && !list.labels.relation_names.contains(*line.relation_id)) {
      list.labels.relation_names.emplace(*line.relation_id, *name);
    }
    // The move comes last, as the label lookups above still read the line's ids.
    lines.push_back(std::move(line));
    return true;
  }));
  if (damaged) return fail(DomainError::internal("anomaly list: a booking line lacks a required column"));

  auto found = TRY(detect_anomalies(lines, candidates));
  // The findings own their strings, so the lines, by far the larger data, can go before the next
  // query.
  lines.clear();
  lines.shrink_to_fit();
  const auto dismissed = TRY(dismissals(pool, company_id));

  std::unordered_map<std::int64_t, std::size_t> group_of;
  for (Anomaly& anomaly : found) {
    // A dismissal covers one kind for one booking, so other kinds remain listed. Checking before
    // the grouping keeps a booking with nothing but dismissed findings from leaving an empty item.
    if (dismissed.contains({anomaly.transaction_id, std::string(anomaly_kind_text(anomaly.kind()))})) continue;
    auto [at, added] = group_of.try_emplace(anomaly.transaction_id, list.items.size());
    if (added) {
      // Findings name candidates only, and each candidate got its info during the visit, so this
      // lookup finds an existing entry.
      BookingInfo& booking = info[anomaly.transaction_id];
      list.items.push_back({anomaly.transaction_id, booking.date, booking.description, booking.journal_id, {}});
    }
    list.items[at->second].anomalies.push_back(std::move(anomaly));
  }
  // Newest first, with the higher id first on equal dates. Dates are compared as text, which
  // follows the calendar for the year-month-day form. Sorting has to wait until here because
  // `group_of` holds positions in `list.items`.
  std::sort(list.items.begin(), list.items.end(), [](const TransactionAnomalies& a, const TransactionAnomalies& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.transaction_id > b.transaction_id;
  });
  return list;
}

// Checks that the booking exists and stores the dismissal within one transaction, so the booking
// cannot disappear between the two steps. `anomaly_type` must be a text from `anomaly_kind_text`,
// otherwise `list_anomalies` finds no match for it.
Result<void> dismiss_anomaly(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                             std::string_view anomaly_type, const std::optional<std::string>& user_id) {
  auto db = TRY(pool.begin_immediate());
  TRY(ledger::require_booking(db, company_id, transaction_id));
  TRY(
      db.execute("INSERT OR REPLACE INTO anomaly_dismissals (company_id, transaction_id, anomaly_type, dismissed_at, "
                 "dismissed_by) VALUES (?1, ?2, ?3, datetime('now'), ?4)",
                 {company_id, transaction_id, anomaly_type, user_id}));
  // A failed check or insert returns earlier, so the commit is reached only when both went
  // through.
  return db.commit();
}

}  // namespace mendavor::bookings
