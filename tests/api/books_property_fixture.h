// The seeded property of the books: random sequences of creates, bookings, reversals, deletes and
// imports sent through the API to one company, with the books read back after every step (the
// trial balance, the integrity check and the company's rows in SQLite) and the audit file of every
// booked year at the end of each sequence.
//
// The steps are the operations that have made the books wrong: bookings on what does not exist,
// amounts, periods and years the audit file cannot hold, held bookings reversed, deletes that
// leave references to nothing, a bank booking deleted, the same audit file imported twice. Each
// step is planned from the rows the company has at that moment, so it knows whether its request is
// sound (it must be carried out), must be refused (the books must stay as they were) or may go
// either way (the invariants alone judge it).
//
// Seeds and length: MENDAVOR_PROPERTY_SEEDS=N runs seeds 1..N (default 1, 2 and 3),
// MENDAVOR_PROPERTY_SEED=S runs seed S alone (to replay a failure), MENDAVOR_PROPERTY_STEPS=M
// makes each sequence M steps long (default 40), and MENDAVOR_PROPERTY_KEEP_GOING=1 goes on after
// a broken invariant and reports each invariant again whenever it breaks anew.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api_fixture.h"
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
};

// The master data of the company that a step may name.
struct Chart {
  std::vector<std::string> accounts;
  std::vector<std::string> journals;
  std::vector<std::string> relations;
  std::vector<std::string> rated_currencies;  // stored and active, with a rate to EUR in 2024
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
  void check_trial_balance(std::int32_t year, const BooksTruth& truth, std::vector<Violation>& out);
  void check_integrity(const BooksTruth& truth, std::vector<Violation>& out);
  void check_references(std::vector<Violation>& out);
  void check_held_bookings(std::vector<Violation>& out);
  void check_booking_shapes(std::vector<Violation>& out);
  void check_audit_file(std::int32_t year, const BooksTruth& truth, std::vector<Violation>& out);
  std::set<std::int32_t> booked_years();
  // The trial balance of `year` as the report answers it; nothing when it does not answer 200.
  std::optional<json::Value> trial_balance(std::int32_t year, std::vector<Violation>& out);

  // ---- the steps (books_property_steps.cc)
  void open_company();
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
  PlannedCall plan_close_year();

  std::pair<std::string, std::string> root_;      // installation administrator: every request but decisions
  std::pair<std::string, std::string> approver_;  // member of the approver group: the decisions
  std::string approver_group_;
  std::uint64_t seed_ = 0;
  int statement_ = 0;                      // MT940 statements sent so far
  std::vector<std::string> imported_xaf_;  // audit files sent so far
  std::vector<StepRecord> steps_;
};

}  // namespace mendavor::api::testing
