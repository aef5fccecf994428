// The seeded property of the books: random sequences of creates, bookings, reversals, deletes,
// imports, foreign-currency invoices with their payments and year-end closes sent through the API
// to one company, with the books read back after every step (the trial balance, the integrity
// check and the company's rows in SQLite), the reports' figures held against the property's own
// model of the books (books_property_model.h), and the audit file of every booked year at the end
// of each sequence.
//
// The steps are the operations that have made the books wrong: bookings on what does not exist,
// amounts, periods and years the audit file cannot hold, held bookings reversed, deletes that
// leave references to nothing, a bank booking deleted, the same audit file imported twice, a
// year closed with bookings after it, amounts in another currency. Each step is planned from the
// rows the company has at that moment, so it knows whether its request is sound (it must be
// carried out), must be refused (the books must stay as they were) or may go either way (the
// invariants alone judge it). The even seeds keep a company whose fiscal year starts in April.
//
// Seeds and length: MENDAVOR_PROPERTY_SEEDS=N runs seeds 1..N (default 1, 2 and 3),
// MENDAVOR_PROPERTY_SEED=S runs seed S alone (to replay a failure), MENDAVOR_PROPERTY_STEPS=M
// makes each sequence M steps long (default 40), and MENDAVOR_PROPERTY_KEEP_GOING=1 goes on after
// a broken invariant and reports each invariant again whenever it breaks anew.
// MENDAVOR_PROPERTY_FIGURES=0 leaves out the invariants of the model's figures (the calendar, the
// close, the liquidity trend, the balance sheet, the debtors and creditors, the audit file's
// dates) and keeps every other one; the steps stay the same.
#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api_fixture.h"
#include "books_property_model.h"
#include "core/decimal.h"

namespace mendavor::api::testing {

// What a step's request must do to the books.
enum class Expect {
  Sound,    // a request a bookkeeper may make: it must be carried out
  Refused,  // it names what does not exist or what the books cannot hold: nothing may change
  Either,   // refusing and carrying out are both right; the invariants judge what it left
};

// How an answer tells that the request was carried out.
enum class Carried {
  Status2xx,     // any 2xx answer
  NoFailedRows,  // 2xx with "failed": 0 (the batch answers per row)
  Imported,      // 2xx with "status": "created" (the entry import answers its refusals with 200)
};

// One request a step sends, with what the planner knows of it.
struct PlannedCall {
  std::string kind;  // the step's name
  Expect expect = Expect::Either;
  std::string why;  // what makes it sound or refused
  std::string method;
  std::string target;
  std::string body;
  std::string content_type = "application/json";
  bool as_approver = false;
  Carried carried = Carried::Status2xx;
  std::optional<std::int32_t> closes_year;  // a year-end close of that year
};

// A step as it ran, for the replay list.
struct StepRecord {
  PlannedCall call;
  int status = 0;
  std::string answer;
};

struct Violation {
  std::string invariant;
  std::string detail;
  bool per_request = false;  // about what one request did, not about the state of the books
};

// Rows that each name one fault, as one violation of `invariant`: the first few of them, and how
// many there are.
inline void report_rows(std::vector<std::string> rows, std::string_view invariant, std::string_view what,
                        std::vector<Violation>& out) {
  constexpr std::size_t kShown = 5;
  if (rows.empty()) return;
  const std::size_t total = rows.size();
  if (rows.size() > kShown) rows.resize(kShown);
  out.push_back({std::string(invariant), fmt::format("{} {}: {}", total, what, fmt::join(rows, "; "))});
}

// The decimal text at `key` of a report's object; zero when it is absent or no decimal.
inline Decimal decimal_at(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (!value || !value->is_string()) return Decimal();
  auto parsed = Decimal::parse(value->as_string());
  return parsed ? *parsed : Decimal();
}

inline std::string shortened(std::string_view text, std::size_t limit = 400) {
  if (text.size() <= limit) return std::string(text);
  return fmt::format("{}... ({} bytes)", text.substr(0, limit), text.size());
}

// The random choices of one sequence.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : random_(static_cast<std::mt19937::result_type>(seed)) {}
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return pick(0, 99) < percent; }
  template <class T>
  const T& one_of(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
  }

 private:
  std::mt19937 random_;
};

// A booking of the company as the planner sees it.
struct BookingRow {
  std::int64_t id = 0;
  bool posted = true;
  std::int64_t reverses = 0;  // the booking it reverses, 0 for none
  bool is_storno = false;     // it reverses another booking
  bool has_storno = false;    // another booking reverses it
  bool closed = false;        // its period is closed: it may no longer change
  std::string date;
  bool of_close = false;  // every line on the accounts of the year-end close: the close's result booking
};

// The master data of the company that a step may name.
struct Chart {
  std::vector<std::string> accounts;
  std::vector<std::string> journals;
  std::vector<std::string> relations;
  std::vector<std::string> rated_currencies;  // stored and active, with a rate to EUR in 2024
  // The accounts a drafted line may name: all but the two the year-end close books on.
  std::vector<std::string> line_accounts() const;
};

// A VAT code as quick booking looks for its account.
struct VatCodeRow {
  std::string id;
  double rate = 0;
  std::optional<std::string> to_pay_account_id;
  std::optional<std::string> to_claim_account_id;
};

// Debit and credit of one account, or of a whole year.
struct Sides {
  Decimal debit;
  Decimal credit;
  friend bool operator==(const Sides&, const Sides&) = default;
};

// What the company's rows hold, read straight from SQLite.
struct BooksTruth {
  Sides all_lines;                                              // every line, own amounts, posted or not
  std::map<std::int32_t, std::map<std::string, Sides>> posted;  // year -> account -> base amounts
  std::map<std::int32_t, std::int64_t> posted_lines;            // year -> number of posted lines
  std::vector<std::string> lines_on_missing_accounts;           // "booking 7 line 2 on 7777"

  Sides year_total(std::int32_t year) const;
  bool really_balanced() const;
  std::string why_not_balanced() const;
};

// Rows and sums that a refused request must leave as they were.
struct Fingerprint {
  std::string counts;   // "bookings=3 posted=3 lines=8 ..."
  std::string amounts;  // every line's amount, side and account, in order
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

class BooksProperty : public ApiTest, public ::testing::WithParamInterface<std::uint64_t> {
 public:
  // The company every sequence works in (a fresh database per seed).
  static constexpr std::string_view kCompany = "books";
  // The fiscal year of today when a sequence starts; the company's periods are made for it.
  static constexpr std::int32_t kFirstYear = 2024;

 protected:
  void SetUp() override;

  // The sequence of one seed; failures are reported with the seed and the steps that ran.
  void run_sequence(std::uint64_t seed, int steps);

  // ---- the company's rows, read straight from SQLite (books_property_truth.cc)
  // The rows `sql` answers (none, and a failure, when it fails); ?1 is the company unless
  // `params` says otherwise.
  std::vector<storage::Row> rows_of(std::string_view sql, const storage::Params& params = {kCompany});
  // The first column of the rows `sql` answers, as text; ?1 is the company unless `params` says
  // otherwise.
  std::vector<std::string> ids_of(std::string_view sql, const storage::Params& params = {kCompany});
  std::set<std::string> set_of(std::string_view sql, const storage::Params& params = {kCompany});
  std::vector<BookingRow> bookings();
  Chart read_chart();
  std::vector<VatCodeRow> vat_codes();
  BooksTruth read_truth();
  Fingerprint fingerprint();

  // ---- the invariants (books_property_invariants.cc)
  std::vector<Violation> check_after(const StepRecord& step, const Fingerprint& before);
  std::vector<Violation> check_audit_files();
  void check_audit_file_dates(std::int32_t year, std::string_view file, std::vector<Violation>& out);
  void check_trial_balance(std::int32_t year, const BooksTruth& truth, std::vector<Violation>& out);
  void check_integrity(const BooksTruth& truth, std::vector<Violation>& out);
  void check_references(std::vector<Violation>& out);
  void check_held_bookings(std::vector<Violation>& out);
  void check_booking_shapes(std::vector<Violation>& out);
  void check_audit_file(std::int32_t year, const BooksTruth& truth, std::vector<Violation>& out);
  std::set<std::int32_t> booked_years();
  // The year reports and the office dashboard from the totals against the same from the lines
  // (books_property_roads.cc), over the targets of every booked year.
  void check_report_roads(std::vector<Violation>& out);
  // The trial balance of `year` as the report answers it; nothing when it does not answer 200.
  std::optional<json::Value> trial_balance(std::int32_t year, std::vector<Violation>& out);

  // ---- the model's figures (books_property_figures.cc)
  model::Books read_model();
  void check_figures(const StepRecord& step, std::vector<Violation>& out);
  void check_calendar(const model::Books& books, std::vector<Violation>& out);
  void check_close(const StepRecord& step, const model::Books& books, std::vector<Violation>& out);
  void check_closed_years(const StepRecord& step, const model::Books& books, std::vector<Violation>& out);
  void check_liquidity_opening(std::int32_t year, const model::Books& books, std::vector<Violation>& out);
  void check_balance_sheet(std::int32_t year, const model::Books& books, std::vector<Violation>& out);
  void check_open_items(std::int32_t year, const model::Books& books, bool debtors, std::vector<Violation>& out);
  // The report `route` of `year` (its query beside company and year); nothing, and a violation of
  // `invariant`, when it does not answer 200 with an object.
  std::optional<json::Value> report_of(std::string_view route, std::int32_t year, std::string_view invariant,
                                       std::vector<Violation>& out);
  // What a carried-out step changes in the model's own state: a close closes its year (and
  // moves today into the next year when it closes the year of today).
  void note_step(const StepRecord& step);

  // ---- the steps (books_property_steps.cc)
  void open_company();
  // Sets the clock to 09:00 UTC of `day` ("YYYY-MM-DD").
  void set_today(std::string day);
  bool year_closed(std::int32_t year) const { return closed_years_.contains(year); }
  // The fiscal year a drafted booking goes into: mostly the open year of today, now and then the
  // one beside it (a closed one among them).
  std::int32_t booking_year(Dice& dice) const;
  std::int32_t today_year() const { return calendar_.place(today_).year; }
  std::optional<PlannedCall> plan_step(Dice& dice, bool last);
  StepRecord send(const PlannedCall& call);

  std::optional<PlannedCall> plan_create_account(Dice& dice);
  std::optional<PlannedCall> plan_create_journal(Dice& dice);
  std::optional<PlannedCall> plan_create_relation(Dice& dice);
  std::optional<PlannedCall> plan_create_currency(Dice& dice);
  std::optional<PlannedCall> plan_create_vat_code(Dice& dice);
  std::optional<PlannedCall> plan_create_periods(Dice& dice);
  std::optional<PlannedCall> plan_create_rule(Dice& dice);
  std::optional<PlannedCall> plan_book(Dice& dice);
  std::optional<PlannedCall> plan_update(Dice& dice);
  std::optional<PlannedCall> plan_batch(Dice& dice);
  std::optional<PlannedCall> plan_quick_book(Dice& dice);
  std::optional<PlannedCall> plan_import_entries(Dice& dice);
  std::optional<PlannedCall> plan_bank_statement(Dice& dice);
  std::optional<PlannedCall> plan_bank_booking(Dice& dice);
  std::optional<PlannedCall> plan_reverse(Dice& dice);
  std::optional<PlannedCall> plan_decide(Dice& dice);
  std::optional<PlannedCall> plan_delete_booking(Dice& dice);
  std::optional<PlannedCall> plan_bulk_delete(Dice& dice);
  std::optional<PlannedCall> plan_delete_master_data(Dice& dice);
  std::optional<PlannedCall> plan_delete_rule(Dice& dice);
  std::optional<PlannedCall> plan_xaf_import(Dice& dice);
  std::optional<PlannedCall> plan_close_empty_year(Dice& dice);
  std::optional<PlannedCall> plan_close_year(Dice& dice);
  PlannedCall close_call(std::int32_t year, std::string why);
  std::optional<PlannedCall> plan_foreign_invoice(Dice& dice);
  std::optional<PlannedCall> plan_foreign_payment(Dice& dice);
  std::optional<std::string> stored_rate(std::string_view currency, std::string_view date);

  std::pair<std::string, std::string> root_;      // installation administrator: every request but decisions
  std::pair<std::string, std::string> approver_;  // member of the approver group: the decisions
  std::string approver_group_;
  std::uint64_t seed_ = 0;
  int statement_ = 0;                      // MT940 statements sent so far
  std::vector<std::string> imported_xaf_;  // audit files sent so far
  std::vector<StepRecord> steps_;

  model::FiscalCalendar calendar_;  // the company's, as the sequence set it up
  bool figures_ = true;             // the invariants of the model's figures are checked
  std::string today_;               // the day the clock shows
  std::set<std::int64_t> ids_before_step_;
  // Each closed year with its posted bookings as the close left them.
  std::map<std::int32_t, std::map<std::int64_t, std::string>> closed_years_;
  std::set<std::int64_t> paid_invoices_;  // foreign invoices a payment was sent for
};

}  // namespace mendavor::api::testing
