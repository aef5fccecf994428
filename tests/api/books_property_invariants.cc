// The invariants of the books property. After every step: the trial balance of every booked year
// balances and equals the posted lines; the integrity check says "balanced" exactly when the books
// are; every reference resolves; the period and relation totals and the kept open items equal a
// recount of the lines, the review counts a count of the bookings, and the reports from them the
// same reports from the lines; a held booking can be seen and decided; every stored booking is one
// the audit file can hold; a request that must be refused changed nothing and a sound one was
// carried out. At the end of a sequence: the
// audit file of every booked year.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "books_property_fixture.h"
#include "support/period_totals_recount.h"
#include "support/relation_totals_recount.h"
#include "support/xaf_schema.h"

namespace mendavor::api::testing {
namespace {

// The text of the first `<name>` element of an audit file.
std::optional<std::string> element_text(std::string_view document, std::string_view name) {
  // The search is for the bare tag, so an element written with attributes or a namespace prefix
  // counts as absent. The text comes back as it stands in the file, with no entities decoded and
  // no spaces trimmed.
  const std::string open = fmt::format("<{}>", name);
  const std::size_t start = document.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  // The closing tag is looked for from the opening tag onwards, so the result can never end before
  // it begins.
  const std::size_t end = document.find(fmt::format("</{}>", name), start);
  if (end == std::string_view::npos) return std::nullopt;
  // For "<totalDebit>12.50</totalDebit>" the opening tag is 12 characters long and the closing tag
  // starts at 17, which leaves 17 - 0 - 12 = 5 characters: "12.50".
  return std::string(document.substr(start + open.size(), end - start - open.size()));
}

// Decides from the status and, where the endpoint reports refusals inside a 2xx answer, from the
// body as well. The planned call says through its `carried` value which sign counts, so a planner
// that picks the wrong one makes check_after misjudge a sound step.
bool carried_out(const StepRecord& step) {
  if (step.status < 200 || step.status >= 300) return false;
  auto body = json::parse(step.answer);
  // A body that is no JSON object leaves both pointers null. That is harmless for a plain 2xx call
  // and counts as not carried out for the other two kinds.
  const json::Value* status = body && body->is_object() ? body->find("status") : nullptr;
  const json::Value* failed = body && body->is_object() ? body->find("failed") : nullptr;
  switch (step.call.carried) {
    case Carried::Status2xx: return true;
    // A missing "failed" stops at the null test and one that is no integer becomes -1, so only an
    // explicit 0 passes. A batch answering "failed": 2 was carried out in part and does not count.
    case Carried::NoFailedRows: return failed && failed->as_i64().value_or(-1) == 0;
    case Carried::Imported: return status && status->is_string() && status->as_string() == "created";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns in the switch.
  return false;
}

}  // namespace

// The years that the checks after a step and at the end of a sequence walk through, in ascending
// order and without duplicates.
std::set<std::int32_t> BooksProperty::booked_years() {
  // 2024 is in the set from the start, so the reports are also checked while the company has no
  // posted booking at all.
  std::set<std::int32_t> years = {2024};
  // Only posted bookings bring in a year. A year that holds nothing but held bookings is not
  // visited, unless it is 2024.
  for (const std::string& year :
       ids_of("SELECT DISTINCT CAST(fiscal_year AS TEXT) FROM transactions WHERE company_id = ?1 AND is_posted = 1")) {
    years.insert(static_cast<std::int32_t>(std::stol(year)));
  }
  return years;
}

// Runs once per step, after its request was sent. `before` must be the fingerprint taken before
// that request, or the comparison for refused steps means nothing. The violations are collected
// rather than stopping at the first, so one step can show several broken invariants together.
// Steps marked Either skip both request checks and are judged by the state of the books alone.
std::vector<Violation> BooksProperty::check_after(const StepRecord& step, const Fingerprint& before) {
  std::vector<Violation> out;
  if (step.call.expect == Expect::Refused) {
    Fingerprint after = fingerprint();
    // The rows decide here, not the status: what matters is that counts and line amounts are the
    // same as before. The amounts can differ while the counts agree, for instance when one line's
    // amount was overwritten, which is why the message mentions them separately.
    if (after != before) {
      out.push_back(
          {"a request the books must refuse changed them",
           fmt::format("answer {} {}; before: {}; after: {}{}", step.status, shortened(step.answer, 200), before.counts,
                       after.counts, after.amounts == before.amounts ? "" : " (and the lines' amounts)"),
           true});
    }
  }
  // The full answer goes into the detail, because the reason for the refusal is what someone
  // replaying the seed needs first.
  if (step.call.expect == Expect::Sound && !carried_out(step)) {
    out.push_back({"a sound request was not carried out", fmt::format("answer {} {}", step.status, step.answer), true});
  }
  // Read once and handed to the trial balance and integrity checks, so both are held against the
  // same reading of the rows.
  const BooksTruth truth = read_truth();
  for (std::int32_t year : booked_years()) check_trial_balance(year, truth, out);
  check_integrity(truth, out);
  check_references(out);
  // This query and the three after it yield one text row per difference and nothing when the
  // stored totals agree, so an empty result adds no violation. Each gets the company as ?1 through
  // the default parameters of ids_of.
  report_rows(ids_of(mendavor::testing::kPeriodTotalsDifferences), "the period totals equal the lines",
              "totals that a recount of the lines does not give", out);
  report_rows(ids_of(mendavor::testing::kReviewCountsDifferences), "the review counts equal the bookings",
              "counts that a count of the bookings does not give", out);
  report_rows(ids_of(mendavor::testing::kRelationTotalsDifferences), "the relation totals equal the lines",
              "relation totals that a recount of the lines does not give", out);
  report_rows(ids_of(mendavor::testing::kOpenItemTotalsDifferences), "the kept open items equal the lines",
              "open items that a recount of the lines does not give", out);
  check_report_roads(out);
  check_held_bookings(out);
  check_booking_shapes(out);
  // Held back when MENDAVOR_PROPERTY_FIGURES=0; the checks above run either way.
  if (figures_) check_figures(step, out);
  return out;
}

// Fetches the report for check_trial_balance and check_audit_file. A failing answer is recorded
// under the invariant about the posted lines, since without a report that comparison cannot be
// made, and the caller has to stop at the empty result.
std::optional<json::Value> BooksProperty::trial_balance(std::int32_t year, std::vector<Violation>& out) {
  auto answer =
      call("GET", fmt::format("/api/v1/reports/trial-balance?company_id={}&fiscal_year={}", kCompany, year), {root_});
  auto body = json::parse(answer.body);
  if (answer.status != 200 || !body || !body->is_object()) {
    out.push_back({"the trial balance equals the posted lines",
                   fmt::format("year {}: answer {} {}", year, answer.status, shortened(answer.body))});
    return std::nullopt;
  }
  return *body;
}

// Compares the report with the posted lines in three ways: its totals against each other, its rows
// against the sums per account, and its totals against the sum of the year. The last one matters
// because rows can be right while the totals printed with them are not.
void BooksProperty::check_trial_balance(std::int32_t year, const BooksTruth& truth, std::vector<Violation>& out) {
  auto report = trial_balance(year, out);
  if (!report) return;
  // An absent or unreadable total reads as zero here. It then surfaces in the comparison with the
  // year's lines below, provided those do not add up to zero themselves.
  const Sides reported{decimal_at(*report, "total_debit"), decimal_at(*report, "total_credit")};
  if (reported.debit != reported.credit) {
    out.push_back({"the trial balance balances",
                   fmt::format("year {}: total debit {} vs total credit {}", year, reported.debit, reported.credit)});
  }

  // A year without posted lines leaves this map empty, so the report may then show no account at
  // all.
  std::map<std::string, Sides> expected;
  if (auto found = truth.posted.find(year); found != truth.posted.end()) {
    for (const auto& [account, sides] : found->second) {
      // Only an account with zero on both sides is dropped. One with debit 100 and credit 100 has
      // a balance of zero but stays expected, because the report shows both sides. As the dropped
      // account is not in `expected`, a report that does list it is told of below as showing an
      // account without posted lines.
      if (!sides.debit.is_zero() || !sides.credit.is_zero()) expected[account] = sides;
    }
  }
  std::map<std::string, Sides> shown;
  const json::Value* lines = report->find("lines");
  if (lines && lines->is_array()) {
    for (const json::Value& line : lines->as_array()) {
      const json::Value* id = line.find("account_id");
      // A row without a textual account_id is filed under "?", so it turns up as a difference
      // instead of vanishing.
      shown[id && id->is_string() ? std::string(id->as_string()) : "?"] =
          Sides{decimal_at(line, "debit"), decimal_at(line, "credit")};
    }
  }
  std::vector<std::string> differences;
  // Two passes are needed: this one finds accounts that are missing or carry other amounts, the
  // next one finds accounts that the report shows and the lines do not have.
  for (const auto& [account, sides] : expected) {
    auto found = shown.find(account);
    if (found == shown.end()) {
      differences.push_back(
          fmt::format("{} (lines debit {} credit {}) is missing", account, sides.debit, sides.credit));
    } else if (found->second != sides) {
      differences.push_back(fmt::format("{} shows debit {} credit {}, lines debit {} credit {}", account,
                                        found->second.debit, found->second.credit, sides.debit, sides.credit));
    }
  }
  for (const auto& [account, sides] : shown) {
    if (!expected.contains(account)) differences.push_back(fmt::format("{} shown without posted lines", account));
  }
  const Sides total = truth.year_total(year);
  // Both sides are compared, so totals that are equal to each other but too high, say 150 and 150
  // against lines of 100 and 100, are still caught.
  if (reported != total) {
    differences.push_back(fmt::format("totals debit {} credit {}, lines debit {} credit {}", reported.debit,
                                      reported.credit, total.debit, total.credit));
  }
  report_rows(differences, "the trial balance equals the posted lines", fmt::format("differences in {}", year), out);
}

// The endpoint's verdict must match in both directions: "balanced" over books that are not is a
// violation, and so is an alarm over books that are. The step itself may have left either state;
// only the disagreement counts here.
void BooksProperty::check_integrity(const BooksTruth& truth, std::vector<Violation>& out) {
  auto answer = call("POST", fmt::format("/api/v1/integrity/check-now?company_id={}", kCompany), {root_});
  auto body = json::parse(answer.body);
  const json::Value* balanced = body && body->is_object() ? body->find("balanced") : nullptr;
  // Without a boolean verdict there is nothing to compare, so the answer itself becomes the
  // violation.
  if (answer.status != 200 || !balanced || !balanced->is_bool()) {
    out.push_back({"the integrity check agrees", fmt::format("answer {} {}", answer.status, answer.body)});
    return;
  }
  if (balanced->as_bool() != truth.really_balanced()) {
    out.push_back({"the integrity check agrees",
                   fmt::format("it answers {} while the books {}", answer.body,
                               truth.really_balanced() ? "balance" : "do not: " + truth.why_not_balanced())});
  }
}

// Every id a row stores names a row of the company (or a stored currency).
void BooksProperty::check_references(std::vector<Violation>& out) {
  // `what` is the wording printed after the number of rows, and `sql` must return one readable
  // text per dangling row in its first column, with the company as ?1.
  struct Reference {
    std::string_view what;
    std::string_view sql;
  };
  // Each query keeps the rows for which NOT EXISTS finds no target. Optional references are
  // skipped when NULL, as with relations and reversed bookings, and the currency query also passes
  // over an empty code and EUR, which need no stored row. A bank line marked booked must have its
  // booking, so a NULL there is reported, as "nothing". The VAT query stacks the two account
  // columns with UNION ALL, so a code with two dangling accounts gives two rows.
  static const Reference kReferences[] = {
      {"lines on an account without a ledger row",
       "SELECT 'booking ' || l.transaction_id || ' line ' || l.line_nr || ': ' || l.account_id "
       "FROM transaction_lines l WHERE l.company_id = ?1 AND NOT EXISTS "
       "(SELECT 1 FROM ledger_accounts a WHERE a.company_id = l.company_id AND a.id = l.account_id) ORDER BY 1"},
      {"bookings in a journal that does not exist",
       "SELECT 'booking ' || t.id || ': ' || t.journal_id FROM transactions t WHERE t.company_id = ?1 AND NOT EXISTS "
       "(SELECT 1 FROM journals j WHERE j.company_id = t.company_id AND j.id = t.journal_id) ORDER BY t.id"},
      {"lines naming a relation that does not exist",
       "SELECT 'booking ' || l.transaction_id || ' line ' || l.line_nr || ': ' || l.relation_id "
       "FROM transaction_lines l WHERE l.company_id = ?1 AND l.relation_id IS NOT NULL AND NOT EXISTS "
       "(SELECT 1 FROM relations r WHERE r.company_id = l.company_id AND r.id = l.relation_id) ORDER BY 1"},
      {"bookings in a currency that is not stored",
       "SELECT 'booking ' || t.id || ': ' || t.currency FROM transactions t WHERE t.company_id = ?1 "
       "AND t.currency IS NOT NULL AND t.currency NOT IN ('', 'EUR') "
       "AND NOT EXISTS (SELECT 1 FROM currencies c WHERE c.code = t.currency) ORDER BY t.id"},
      {"stornos of a booking that does not exist",
       "SELECT 'booking ' || t.id || ' reverses ' || t.reverses_id FROM transactions t WHERE t.company_id = ?1 "
       "AND t.reverses_id IS NOT NULL AND NOT EXISTS "
       "(SELECT 1 FROM transactions o WHERE o.company_id = t.company_id AND o.id = t.reverses_id) ORDER BY t.id"},
      {"bank lines booked by a booking that does not exist (the payment is lost)",
       "SELECT 'staged line ' || s.id || ' (' || s.description || ') booked as ' || "
       "COALESCE(s.booked_transaction_id, 'nothing') FROM bank_staging_lines s WHERE s.company_id = ?1 "
       "AND s.status = 'booked' AND NOT EXISTS (SELECT 1 FROM transactions t WHERE t.company_id = s.company_id "
       "AND t.id = s.booked_transaction_id) ORDER BY s.id"},
      {"VAT codes naming an account that does not exist",
       "SELECT 'VAT code ' || v.id || ': ' || COALESCE(a.account, '') FROM vat_codes v JOIN "
       "(SELECT company_id, id, to_pay_account_id AS account FROM vat_codes UNION ALL "
       "SELECT company_id, id, to_claim_account_id FROM vat_codes) a ON a.company_id = v.company_id AND a.id = v.id "
       "WHERE v.company_id = ?1 AND a.account IS NOT NULL AND a.account <> '' AND NOT EXISTS "
       "(SELECT 1 FROM ledger_accounts l WHERE l.company_id = v.company_id AND l.id = a.account) ORDER BY 1"},
      {"approval rules for a group that does not exist",
       "SELECT 'rule ' || r.name || ': ' || COALESCE(r.approver_group_id, '') FROM approval_rules r "
       "WHERE r.company_id = ?1 AND NOT EXISTS (SELECT 1 FROM groups g WHERE g.company_id = r.company_id "
       "AND g.id = r.approver_group_id) ORDER BY r.rowid"},
  };
  for (const Reference& reference : kReferences) {
    // Every kind of reference shares the invariant's name but makes its own violation, so several
    // kinds can be reported for one step.
    report_rows(ids_of(reference.sql), "every reference resolves", reference.what, out);
  }
}

// A booking out of the posted set waits for a decision that someone can see and make, or was
// rejected; a held storno waits with its booking. A posted storno never stands against a booking
// that is not posted.
void BooksProperty::check_held_bookings(std::vector<Violation>& out) {
  std::vector<std::string> lost;
  std::map<std::int64_t, BookingRow> by_id;
  // Indexed by id because a storno has to be judged together with the booking it reverses.
  for (const BookingRow& booking : bookings()) by_id[booking.id] = booking;
  // True when the booking was rejected or has a pending request with a named group to decide it.
  // The request goes out as the approver and not as the administrator, so it proves that a member
  // of the deciding group can see it.
  const auto in_reach = [&](std::int64_t id) {
    // A rejected booking has had its decision and rightly stays out of the posted set, so this is
    // settled from the rows before the API is asked.
    if (count("SELECT COUNT(*) FROM approval_requests WHERE company_id = ?1 AND transaction_id = ?2 "
              "AND status = 'rejected'",
              {kCompany, id}) > 0) {
      return true;
    }
    auto listed =
        call("GET", fmt::format("/api/v1/approvals/for-transaction?company_id={}&transaction_id={}", kCompany, id),
             {approver_});
    auto body = json::parse(listed.body);
    const json::Value* items = body && body->is_object() ? body->find("items") : nullptr;
    // An answer that cannot be read counts as out of reach, so a failing approvals endpoint shows
    // up as lost bookings.
    if (!items || !items->is_array()) return false;
    for (const json::Value& item : items->as_array()) {
      const json::Value* status = item.find("status");
      if (!status || !status->is_string() || status->as_string() != "pending") continue;
      const json::Value* group = item.find("required_group_name");
      // A pending request whose group has no name is passed over, since nobody could tell who has
      // to decide it; a later item in the list may still qualify.
      if (group && group->is_string() && !group->as_string().empty()) return true;
    }
    return false;
  };
  std::vector<std::string> posted_stornos;
  for (const auto& [id, booking] : by_id) {
    const std::int64_t original = booking.reverses;
    if (booking.posted) {
      auto found = by_id.find(original);
      // The original may be absent from the map, because the reference is 0 or names a deleted
      // booking. That case belongs to check_references and is not reported here.
      if (booking.is_storno && found != by_id.end() && !found->second.posted) {
        posted_stornos.push_back(fmt::format("storno {} of held booking {}", id, original));
      }
      continue;
    }
    if (in_reach(id)) continue;
    auto found = by_id.find(original);
    // A held storno may lean on the request of its original. If booking 7 is held with a pending
    // request and booking 9 is its held storno without one, 9 passes through 7. Were 7 posted, 9
    // would need a request of its own and be reported as lost.
    if (booking.is_storno && found != by_id.end() && !found->second.posted && in_reach(original)) continue;
    lost.push_back(fmt::format("booking {}", id));
  }
  report_rows(lost, "a held booking can be seen and decided",
              "held bookings with no pending request anyone can see and decide", out);
  report_rows(posted_stornos, "no posted storno of a held booking", "posted stornos of held bookings", out);
}

// What the audit file must be able to hold: a fiscal year 1900..9999, a period 0..12 or one the
// company has, amounts with at most the decimals of their currency and never below zero, base
// amounts in cents, not every line zero, and debit equal to credit in the booking's own amounts.
void BooksProperty::check_booking_shapes(std::vector<Violation>& out) {
  // Names at most one fault per booking, the first CASE branch that matches. The decimals come
  // from the booking's currency, or 2 when that is not stored: "12.345" has length 6 with the
  // point at position 3, so 3 decimals, which is too many for 2. A NULL base_amount makes its
  // comparison NULL and passes. A booking without any line is reported as "every line zero", since
  // NOT EXISTS also holds for an empty set.
  static constexpr std::string_view kShapes = R"(
    WITH lines AS (
      SELECT l.transaction_id AS id, l.amount, l.base_amount, l.debit_credit,
             COALESCE((SELECT c.decimals FROM currencies c JOIN transactions t ON t.company_id = l.company_id
                       AND t.id = l.transaction_id WHERE c.code = t.currency), 2) AS decimals
      FROM transaction_lines l WHERE l.company_id = ?1)
    SELECT fault FROM (SELECT t.id, 'booking ' || t.id || ': ' || (
      CASE WHEN t.fiscal_year NOT BETWEEN 1900 AND 9999 THEN 'fiscal year ' || t.fiscal_year
           WHEN t.period_number > 12 AND NOT EXISTS (SELECT 1 FROM fiscal_periods p WHERE p.company_id = t.company_id
                AND p.fiscal_year = t.fiscal_year AND p.period_number = t.period_number)
             THEN 'period ' || t.period_number
           WHEN EXISTS (SELECT 1 FROM lines WHERE lines.id = t.id AND (
                  amount GLOB '*[^0-9.-]*' OR amount LIKE '-%' OR
                  (instr(amount, '.') > 0 AND length(amount) - instr(amount, '.') > decimals) OR
                  (instr(base_amount, '.') > 0 AND length(base_amount) - instr(base_amount, '.') > 2)))
             THEN 'amounts ' || (SELECT group_concat(amount || COALESCE('/' || base_amount, ''), ' ') FROM lines
                                 WHERE lines.id = t.id)
           WHEN NOT EXISTS (SELECT 1 FROM lines WHERE lines.id = t.id AND CAST(amount AS REAL) <> 0)
             THEN 'every line zero'
           ELSE NULL END) AS fault
    FROM transactions t WHERE t.company_id = ?1) WHERE fault IS NOT NULL ORDER BY id)";
  std::vector<std::string> faults = ids_of(kShapes);
  // Balance per booking in exact decimals.
  std::map<std::int64_t, Sides> per_booking;
  // Summed here and not in the query, because SQLite would add the text amounts as floating point
  // and could report a difference of a fraction of a cent that is not there.
  for (const auto& line : rows_of("SELECT transaction_id, amount, debit_credit FROM transaction_lines "
                                  "WHERE company_id = ?1 ORDER BY transaction_id")) {
    Sides& sides = per_booking[line.lenient_int64("transaction_id").value_or(0)];
    // An amount that does not parse adds zero to its side, and any side other than "Debit" is
    // counted as credit. A booking in another currency is balanced in its own amounts; the base
    // amounts are not added up here.
    auto amount = Decimal::parse(line.lenient_text("amount").value_or("0"));
    (line.lenient_text("debit_credit") == "Debit" ? sides.debit : sides.credit) += amount.value_or(Decimal());
  }
  for (const auto& [id, sides] : per_booking) {
    // A booking can appear twice in the list, once for its shape and once for its balance.
    if (sides.debit != sides.credit) {
      faults.push_back(fmt::format("booking {}: debit {} vs credit {}", id, sides.debit, sides.credit));
    }
  }
  report_rows(faults, "every booking is one the audit file can hold", "bookings", out);
}

// ---- the end of a sequence

std::vector<Violation> BooksProperty::check_audit_files() {
  std::vector<Violation> out;
  const BooksTruth truth = read_truth();
  // A year whose file fails does not stop the loop, so the remaining years are still exported and
  // checked.
  for (std::int32_t year : booked_years()) check_audit_file(year, truth, out);
  return out;
}

// The audit file of `year` is valid and complete: its totals are the trial balance's and it holds
// every posted line. A 400 naming what it cannot write is right only while the year has posted
// bookings in a period that has no period row (an opening booking in period 0, say).
void BooksProperty::check_audit_file(std::int32_t year, const BooksTruth& truth, std::vector<Violation>& out) {
  constexpr std::string_view kInvariant = "the audit file is valid and equals the trial balance";
  auto answer = call("GET", fmt::format("/api/v1/xaf/export?company_id={}&year={}", kCompany, year), {root_});
  if (answer.status == 400) {
    // Counts only periods 0 to 12 that lack a row. A posted booking in a higher period without a
    // row does not excuse the refusal; check_booking_shapes reports that booking itself.
    const bool unwritable =
        count(
            "SELECT COUNT(*) FROM transactions t WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 "
            "AND t.period_number BETWEEN 0 AND 12 AND NOT EXISTS (SELECT 1 FROM fiscal_periods p WHERE p.company_id = "
            "t.company_id "
            "AND p.fiscal_year = t.fiscal_year AND p.period_number = t.period_number)",
            {kCompany, year}) > 0;
    auto body = json::parse(answer.body);
    const json::Value* error = body && body->is_object() ? body->find("error") : nullptr;
    // Two things are asked of a 400: that the year really holds such a booking, and that the
    // answer carries an error text. Either one missing makes it a violation.
    if (!unwritable || !error || !error->is_string() || error->as_string().empty()) {
      out.push_back({std::string(kInvariant), fmt::format("year {}: answer 400 {}", year, shortened(answer.body))});
    }
    // There is no file to look into after a refusal, so the checks on its content are left out.
    return;
  }
  if (answer.status != 200) {
    out.push_back({std::string(kInvariant), fmt::format("year {}: answer {} {}", year, answer.status, answer.body)});
    return;
  }
  // The check goes on after a schema error, because the totals and the line count may still be
  // readable and narrow down what went wrong.
  if (std::string errors = xaf::testing::schema_errors(answer.body); !errors.empty()) {
    out.push_back(
        {std::string(kInvariant), fmt::format("year {}: the schema refuses it: {}", year, shortened(errors))});
  }
  if (figures_) check_audit_file_dates(year, answer.body, out);
  // A missing total becomes "x", which does not parse, and so ends as -1. With zero as the
  // fallback, a file without totals would pass for a year whose trial balance is zero.
  const Sides written{Decimal::parse(element_text(answer.body, "totalDebit").value_or("x")).value_or(Decimal(-1)),
                      Decimal::parse(element_text(answer.body, "totalCredit").value_or("x")).value_or(Decimal(-1))};
  // A trial balance that does not answer is dropped here, as check_after already reports it under
  // its own invariant; the totals are then left uncompared.
  std::vector<Violation> ignored;
  if (auto report = trial_balance(year, ignored)) {
    const Sides reported{decimal_at(*report, "total_debit"), decimal_at(*report, "total_credit")};
    if (written != reported) {
      out.push_back({std::string(kInvariant),
                     fmt::format("year {}: the file's totals debit {} credit {}, the trial balance's {} and {}", year,
                                 written.debit, written.credit, reported.debit, reported.credit)});
    }
  }
  const std::string lines = element_text(answer.body, "linesCount").value_or("?");
  const auto posted = truth.posted_lines.find(year);
  // A year with no posted lines has no entry in the map, and its file must then say 0. This
  // happens for 2024 when the sequence left nothing posted in it.
  const std::int64_t expected = posted == truth.posted_lines.end() ? 0 : posted->second;
  // Compared as text, so the "?" of a missing element can never match a number.
  if (lines != std::to_string(expected)) {
    out.push_back({std::string(kInvariant),
                   fmt::format("year {}: the file holds {} lines of the {} posted lines", year, lines, expected)});
  }
}

// The header of the audit file of `year` names the fiscal year's own first and last day.
void BooksProperty::check_audit_file_dates(std::int32_t year, std::string_view file, std::vector<Violation>& out) {
  // The first ten characters hold the date, so "2024-04-01T00:00:00" is compared as "2024-04-01".
  // A missing element gives "?", which no date equals.
  const std::string start = element_text(file, "startDate").value_or("?").substr(0, 10);
  const std::string end = element_text(file, "endDate").value_or("?").substr(0, 10);
  // The expected days come from the company's own calendar and not from 1 January and 31 December,
  // which matters for the seeds whose year starts in April.
  if (start == calendar_.first_day(year) && end == calendar_.last_day(year)) return;
  out.push_back({"the audit file's header carries the fiscal year's own dates",
                 fmt::format("year {}: startDate {} and endDate {}, the year runs {} to {}", year, start, end,
                             calendar_.first_day(year), calendar_.last_day(year))});
}

}  // namespace mendavor::api::testing
