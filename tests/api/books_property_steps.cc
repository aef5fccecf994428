// The other steps of the books property: the company opened through the API, the creates of master
// data, reversals and approval decisions, the deletes, the audit-file import and the year closes;
// the choice of the next step and the sending of its request.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "books_property_requests.h"
#include "support/user_rows.h"
#include "support/xaf_generator.h"

namespace mendavor::api::testing {

using namespace property;

namespace {

struct Named {
  std::string id;
  std::string kind;  // account type, journal type
};

// The chart a sequence may grow: the company starts with the first seven accounts (bank, creditors,
// costs, revenue, the two accounts of the year-end close, debtors), the first four journals (the
// purchase and sales journals among them, which quick booking needs), one relation and a currency
// with a rate.
const std::vector<Named> kAccounts = {{"1100", "Balance"},    {"1600", "Balance"},    {"4000", "ProfitLoss"},
                                      {"8000", "ProfitLoss"}, {"99997", "Balance"},   {"99998", "Balance"},
                                      {"1300", "Balance"},    {"1000", "Balance"},    {"1500", "Balance"},
                                      {"1510", "Balance"},    {"4100", "ProfitLoss"}, {"8100", "ProfitLoss"}};
constexpr std::size_t kFirstAccounts = 7;
const std::vector<Named> kJournals = {
    {"MEMO", "Memorial"}, {"BNK", "Bank"}, {"INKOOP", "Purchase"}, {"VERKOOP", "Sales"}, {"KAS", "Cash"}};
constexpr std::size_t kFirstJournals = 4;
const std::vector<std::string> kRelations = {"R1", "R2", "R3", "R4"};
const std::vector<std::string> kCurrencies = {"USD", "GBP", "CHF"};
// Rates that make base amounts round.
const std::vector<std::string> kRates = {"0.9", "1.0837", "3", "0.33333333"};

// The create of `id` at `route`: sound when the id is new; one of an id that exists may be refused.
PlannedCall create_call(std::string kind, const std::vector<std::string>& existing, std::string_view id,
                        std::string_view route, std::string body) {
  const bool exists = contains(existing, id);
  return PlannedCall{.kind = std::move(kind),
                     .expect = exists ? Expect::Either : Expect::Sound,
                     .why = fmt::format("{} {}", id, exists ? "exists" : "is new"),
                     .method = "POST",
                     .target = fmt::format("{}?{}", route, company_query()),
                     .body = std::move(body)};
}

std::string account_body(const Named& account) {
  return fmt::format(R"({{"company_id":"{}","id":"{}","description":"Rekening {}","account_type":"{}"}})",
                     BooksProperty::kCompany, account.id, account.id, account.kind);
}

std::string relation_body(std::string_view id) {
  return fmt::format(
      R"({{"company_id":"{}","id":"{}","name":"Relatie {}","tax_registration_country":"NL",)"
      R"("street_address":{{"street":"s","city":"c","postal_code":"p","country":"NL"}},"bank_accounts":[]}})",
      BooksProperty::kCompany, id, id);
}

std::string currency_body(std::string_view code) {
  return fmt::format(R"({{"code":"{}","name":"Munt {}"}})", code, code);
}

std::string rate_body(std::string_view code, std::string_view rate) {
  return fmt::format(R"({{"from_currency":"{}","rate":"{}","date":"2024-01-01"}})", code, rate);
}

std::string journal_body(const Named& journal) {
  return fmt::format(R"({{"company_id":"{}","id":"{}","description":"Dagboek {}","journal_type":"{}"}})",
                     BooksProperty::kCompany, journal.id, journal.id, journal.kind);
}

}  // namespace

std::vector<std::string> Chart::line_accounts() const {
  std::vector<std::string> kept;
  for (const std::string& account : accounts) {
    if (account != model::kResultAccount && account != model::kEquityAccount) kept.push_back(account);
  }
  return kept;
}

void BooksProperty::set_today(std::string day) {
  const std::chrono::year_month_day date{std::chrono::year(std::stoi(day.substr(0, 4))),
                                         std::chrono::month(static_cast<unsigned>(std::stoi(day.substr(5, 2)))),
                                         std::chrono::day(static_cast<unsigned>(std::stoi(day.substr(8, 2))))};
  clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(date).time_since_epoch()) + std::chrono::hours(9));
  today_ = std::move(day);
}

// The company is made as a new user makes one: created (with the periods of the current year),
// then told its first month where that is not January, then the periods of 2024 asked for.
void BooksProperty::open_company() {
  // Reversals are dated today: a day of the year the sequences book in.
  set_today("2024-06-14");
  auto created =
      call_json("POST", "/api/v1/companies", {root_}, fmt::format(R"({{"id":"{}","name":"Boeken BV"}})", kCompany));
  ASSERT_EQ(created.status, 200) << created.body;
  if (calendar_.start_month() != 1) {
    auto saved = call_json("POST", "/api/v1/settings?" + company_query(), {root_},
                           fmt::format(R"({{"company_id":"{}","key":"fiscal_year_start_month","value":"{}"}})",
                                       kCompany, calendar_.start_month()));
    ASSERT_EQ(saved.status, 200) << saved.body;
  }
  ASSERT_EQ(call("POST", fmt::format("/api/v1/periods?{}&year={}", company_query(), kFirstYear), {root_}).status, 200);
  for (std::size_t i = 0; i < kFirstAccounts; ++i) {
    auto made = call_json("POST", "/api/v1/ledger?" + company_query(), {root_}, account_body(kAccounts[i]));
    ASSERT_EQ(made.status, 200) << made.body;
  }
  for (std::size_t i = 0; i < kFirstJournals; ++i) {
    auto made = call_json("POST", "/api/v1/journals?" + company_query(), {root_}, journal_body(kJournals[i]));
    ASSERT_EQ(made.status, 200) << made.body;
  }
  auto relation = call_json("POST", "/api/v1/relations?" + company_query(), {root_}, relation_body(kRelations[0]));
  ASSERT_EQ(relation.status, 200) << relation.body;
  ASSERT_EQ(call_json("POST", "/api/v1/currency/currencies", {root_}, currency_body(kCurrencies[0])).status, 200);
  ASSERT_EQ(call_json("POST", "/api/v1/currency/rates", {root_}, rate_body(kCurrencies[0], kRates[0])).status, 200);
  // The approver decides held bookings: four eyes, so never the user who booked them.
  const std::string approver = add_user("approver");
  mendavor::testing::add_membership(pool(), approver, kCompany, "Admin");
  mendavor::testing::add_listed_company(pool(), approver, kCompany);
  approver_ = session_header(add_session(approver));
  auto group = pool().fetch_one("SELECT id FROM groups WHERE company_id = ?1 AND name = 'Admin'", {kCompany});
  ASSERT_TRUE(group) << group.error().message();
  approver_group_ = group->lenient_text("id").value_or("");
}

StepRecord BooksProperty::send(const PlannedCall& planned) {
  http::Request request = make_request(planned.method, planned.target, {planned.as_approver ? approver_ : root_});
  request.body = planned.body;
  if (!planned.body.empty()) request.headers.add("content-type", planned.content_type);
  http::Response answer = call(std::move(request));
  return StepRecord{.call = planned, .status = answer.status, .answer = answer.body};
}

// ---- creates

std::optional<PlannedCall> BooksProperty::plan_create_account(Dice& dice) {
  const Named& account = dice.one_of(kAccounts);
  return create_call("create-account", read_chart().accounts, account.id, "/api/v1/ledger", account_body(account));
}

std::optional<PlannedCall> BooksProperty::plan_create_journal(Dice& dice) {
  const Named& journal = dice.one_of(kJournals);
  return create_call("create-journal", read_chart().journals, journal.id, "/api/v1/journals", journal_body(journal));
}

std::optional<PlannedCall> BooksProperty::plan_create_relation(Dice& dice) {
  const std::string& id = dice.one_of(kRelations);
  return create_call("create-relation", read_chart().relations, id, "/api/v1/relations", relation_body(id));
}

// A currency, or a rate of one: a rate of a currency that is not stored names nothing.
std::optional<PlannedCall> BooksProperty::plan_create_currency(Dice& dice) {
  const std::string& code = dice.one_of(kCurrencies);
  const bool stored = !ids_of("SELECT code FROM currencies WHERE code = ?1", {code}).empty();
  if (!stored || dice.chance(30)) {
    return PlannedCall{.kind = "create-currency",
                       .expect = Expect::Sound,
                       .why = fmt::format("{} {}", code, stored ? "stored (saved again)" : "not stored"),
                       .method = "POST",
                       .target = "/api/v1/currency/currencies",
                       .body = currency_body(code)};
  }
  const bool unknown = dice.chance(15);
  return PlannedCall{.kind = "save-rate",
                     .expect = unknown ? Expect::Refused : Expect::Sound,
                     .why = unknown ? "a rate of a currency that is not stored" : "a rate of a stored currency",
                     .method = "POST",
                     .target = "/api/v1/currency/rates",
                     .body = rate_body(unknown ? kMissingCurrency : code, dice.one_of(kRates))};
}

std::optional<PlannedCall> BooksProperty::plan_create_vat_code(Dice& dice) {
  static const std::vector<std::pair<std::string, int>> kCodes = {{"V21", 21}, {"H21", 21}, {"L9", 9}};
  const auto& [id, rate] = dice.one_of(kCodes);
  const Chart chart = read_chart();
  std::vector<std::string> choices = chart.accounts;
  choices.push_back(std::string(kMissingAccount));
  const std::string pay = dice.one_of(choices);
  const std::string claim = dice.one_of(choices);
  const bool exists = !ids_of("SELECT id FROM vat_codes WHERE company_id = ?1 AND id = ?2", {kCompany, id}).empty();
  const bool missing = !contains(chart.accounts, pay) || !contains(chart.accounts, claim);
  return PlannedCall{.kind = "create-vat-code",
                     .expect = exists ? Expect::Either : (missing ? Expect::Refused : Expect::Sound),
                     .why = fmt::format("{} {}, accounts {} and {}{}", id, exists ? "exists" : "is new", pay, claim,
                                        missing ? " (one does not exist)" : ""),
                     .method = "POST",
                     .target = "/api/v1/vat/codes?" + company_query(),
                     .body = fmt::format(R"({{"company_id":"{}","id":"{}","description":"BTW {}","rate":"{}",)"
                                         R"("to_pay_account_id":"{}","to_claim_account_id":"{}"}})",
                                         kCompany, id, rate, rate, pay, claim)};
}

std::optional<PlannedCall> BooksProperty::plan_create_periods(Dice& dice) {
  const int year = dice.chance(50) ? 2023 : 2025;
  return PlannedCall{.kind = "create-periods",
                     .expect = Expect::Sound,
                     .why = fmt::format("the periods of {}", year),
                     .method = "POST",
                     .target = fmt::format("/api/v1/periods?{}&year={}", company_query(), year)};
}

// A hard rule holds the bookings of one journal (or of large debit lines) until a decision; its
// approver group and the journal it watches must exist.
std::optional<PlannedCall> BooksProperty::plan_create_rule(Dice& dice) {
  const bool no_group = dice.chance(20);
  const std::string journal = dice.one_of(kJournals).id;
  const bool on_journal = dice.chance(70);
  const bool no_journal =
      on_journal && ids_of("SELECT id FROM journals WHERE company_id = ?1 AND id = ?2", {kCompany, journal}).empty();
  const std::string trigger = on_journal ? fmt::format(R"({{"type":"journal","journal_id":"{}"}})", journal)
                                         : R"({"type":"amount_over","amount":"1500.00","side":"debit"})";
  const bool refused = no_group || no_journal;
  return PlannedCall{
      .kind = "create-rule",
      .expect = refused ? Expect::Refused : Expect::Sound,
      .why = fmt::format("hard rule {}{}{}", trigger, no_group ? " for a group that does not exist" : "",
                         no_journal ? " on a journal that does not exist" : ""),
      .method = "POST",
      .target = "/api/v1/approvals/rules/create?" + company_query(),
      .body = fmt::format(
          R"({{"company_id":"{}","name":"Vier ogen {}","trigger":{},"approver_group_id":"{}","mode":"hard"}})",
          kCompany, dice.pick(1, 999), trigger, no_group ? std::string(kMissingGroup) : approver_group_)};
}

// ---- reversals and decisions

// A posted booking without a storno may be reversed; a held one, a storno or a reversed booking
// may be refused (and a held booking's storno must not stand posted), and so may any while today
// lies in a closed year (the reversal is dated today). The close's result booking is left to the
// close.
std::optional<PlannedCall> BooksProperty::plan_reverse(Dice& dice) {
  auto existing = bookings();
  std::erase_if(existing, [](const BookingRow& booking) { return booking.of_close; });
  if (existing.empty()) return std::nullopt;
  const BookingRow& booking = dice.one_of(existing);
  const bool today_closed = year_closed(today_year());
  const bool sound = booking.posted && !booking.is_storno && !booking.has_storno && !today_closed;
  std::string why = sound                ? "posted"
                    : !booking.posted    ? "held"
                    : booking.is_storno  ? "a storno"
                    : booking.has_storno ? "reversed before"
                                         : "dated today, in a closed year";
  return PlannedCall{.kind = "reverse",
                     .expect = sound ? Expect::Sound : Expect::Either,
                     .why = fmt::format("booking {} {}", booking.id, why),
                     .method = "POST",
                     .target = "/api/v1/transactions/reverse?" + company_query(),
                     .body = fmt::format(R"({{"company_id":"{}","id":{}}})", kCompany, booking.id)};
}

std::optional<PlannedCall> BooksProperty::plan_decide(Dice& dice) {
  const auto pending = ids_of(
      "SELECT id FROM approval_requests WHERE company_id = ?1 AND status = 'pending' ORDER BY transaction_id, rowid");
  if (pending.empty()) return std::nullopt;
  const std::string decision = dice.chance(60) ? "approve" : "reject";
  const std::string& id = dice.one_of(pending);
  return PlannedCall{.kind = "decide",
                     .expect = Expect::Either,
                     .why = fmt::format("{} request {}", decision, id),
                     .method = "POST",
                     .target = "/api/v1/approvals/decide?" + company_query(),
                     .body = fmt::format(R"({{"company_id":"{}","id":"{}","decision":"{}"}})", kCompany, id, decision),
                     .as_approver = true};
}

// ---- deletes

// A booking that has a storno stays while its storno stands, one in a closed period may; any
// other booking may go, a bank booking among them (its line must then wait in the inbox again).
std::optional<PlannedCall> BooksProperty::plan_delete_booking(Dice& dice) {
  const auto existing = bookings();
  if (existing.empty()) return std::nullopt;
  const BookingRow& booking = dice.one_of(existing);
  const bool closed = booking.closed || year_closed(calendar_.place(booking.date).year);
  const Expect expect = booking.has_storno ? Expect::Refused : closed ? Expect::Either : Expect::Sound;
  return PlannedCall{.kind = "delete-booking",
                     .expect = expect,
                     .why = fmt::format("booking {}{}", booking.id,
                                        booking.has_storno ? " has a storno"
                                        : closed           ? " in a closed period"
                                                           : ""),
                     .method = "DELETE",
                     .target = fmt::format("/api/v1/transactions/delete?{}&id={}", company_query(), booking.id)};
}

// One to three bookings, now and then a booking with its storno.
std::optional<PlannedCall> BooksProperty::plan_bulk_delete(Dice& dice) {
  const auto existing = bookings();
  if (existing.empty()) return std::nullopt;
  std::vector<std::int64_t> ids;
  for (int i = dice.pick(1, 3); i > 0; --i) ids.push_back(dice.one_of(existing).id);
  auto stornos = ids_of(
      "SELECT reverses_id || ',' || id FROM transactions WHERE company_id = ?1 AND reverses_id IS NOT NULL ORDER BY "
      "id");
  std::string pair;
  if (!stornos.empty() && dice.chance(40)) {
    pair = dice.one_of(stornos);
    ids.clear();
  }
  std::string listed = pair;
  for (std::int64_t id : ids) listed += (listed.empty() ? "" : ",") + std::to_string(id);
  return PlannedCall{.kind = "bulk-delete",
                     .expect = Expect::Either,
                     .why = pair.empty() ? "bookings " + listed : "a booking with its storno: " + listed,
                     .method = "POST",
                     .target = "/api/v1/transactions/bulk?" + company_query(),
                     .body = fmt::format(R"({{"company_id":"{}","ids":[{}],"action":"delete"}})", kCompany, listed)};
}

// A ledger account (not one of the close's two), journal, relation or currency, in use or not: a
// delete may be refused, and may not leave anything naming what it removed.
std::optional<PlannedCall> BooksProperty::plan_delete_master_data(Dice& dice) {
  const Chart chart = read_chart();
  switch (dice.pick(0, 6)) {
    case 0:
    case 1:
    case 2: {
      const std::vector<std::string> accounts = chart.line_accounts();
      if (accounts.empty()) return std::nullopt;
      const std::string& id = dice.one_of(accounts);
      return PlannedCall{.kind = "delete-account",
                         .why = id,
                         .method = "DELETE",
                         .target = fmt::format("/api/v1/ledger/delete?{}&id={}", company_query(), id)};
    }
    case 3:
    case 4: {
      if (chart.journals.empty()) return std::nullopt;
      const std::string& id = dice.one_of(chart.journals);
      return PlannedCall{.kind = "delete-journal",
                         .why = id,
                         .method = "DELETE",
                         .target = fmt::format("/api/v1/journals/delete?{}&id={}", company_query(), id)};
    }
    case 5: {
      if (chart.relations.empty()) return std::nullopt;
      const std::string& id = dice.one_of(chart.relations);
      return PlannedCall{.kind = "delete-relation",
                         .why = id,
                         .method = "DELETE",
                         .target = fmt::format("/api/v1/relations/delete?{}&id={}", company_query(), id)};
    }
    default: {
      const std::string& code = dice.one_of(kCurrencies);
      return PlannedCall{.kind = "delete-currency",
                         .why = code,
                         .method = "DELETE",
                         .target = fmt::format("/api/v1/currency/currencies/delete?code={}", code)};
    }
  }
}

std::optional<PlannedCall> BooksProperty::plan_delete_rule(Dice& dice) {
  const auto rules = ids_of("SELECT id FROM approval_rules WHERE company_id = ?1 ORDER BY rowid");
  if (rules.empty()) return std::nullopt;
  const std::string& id = dice.one_of(rules);
  return PlannedCall{.kind = "delete-rule",
                     .why = id,
                     .method = "POST",
                     .target = "/api/v1/approvals/rules/delete?" + company_query(),
                     .body = fmt::format(R"({{"company_id":"{}","id":"{}"}})", kCompany, id)};
}

// ---- audit files and year ends

// A generated audit file of 2024: a new one is booked; the same bytes again must not be; into a
// closed year it may be refused. The files keep the calendar year, so a company whose year starts
// in another month imports none.
std::optional<PlannedCall> BooksProperty::plan_xaf_import(Dice& dice) {
  if (calendar_.start_month() != 1) return std::nullopt;
  PlannedCall call{.method = "POST",
                   .target = "/api/v1/xaf/import?" + company_query(),
                   .content_type = "multipart/form-data; boundary=B"};
  if (!imported_xaf_.empty() && dice.chance(50)) {
    call.kind = "xaf-import-again";
    call.expect = Expect::Refused;
    call.why = "the same file a second time";
    call.body = file_form(dice.one_of(imported_xaf_), "a.xaf");
    return call;
  }
  const std::uint64_t file_seed = seed_ * 1000 + imported_xaf_.size();
  imported_xaf_.push_back(mendavor::testing::generate_xaf(file_seed).text);
  call.kind = "xaf-import";
  const bool first = imported_xaf_.size() == 1 && !year_closed(2024);
  call.expect = first ? Expect::Sound : Expect::Either;
  call.why = fmt::format("generated file {}{}", file_seed,
                         year_closed(2024)           ? " of a closed year"
                         : imported_xaf_.size() == 1 ? ""
                                                     : " beside an earlier one");
  call.body = file_form(imported_xaf_.back(), "a.xaf");
  return call;
}

// 2023 has no bookings: its close has nothing to book, also when it names an account that does
// not exist (the close may refuse such an account).
std::optional<PlannedCall> BooksProperty::plan_close_empty_year(Dice& dice) {
  std::string accounts;
  if (dice.chance(50))
    accounts = fmt::format("&{}={}", dice.chance(50) ? "result_account_id" : "capital_account_id", kMissingAccount);
  PlannedCall call = close_call(2023, "a year without bookings" + accounts);
  call.target += accounts;
  call.expect = Expect::Either;
  return call;
}

// The close of `year`, sound while the company has its two accounts and the memorial journal (a
// repeated close books only what is missing).
PlannedCall BooksProperty::close_call(std::int32_t year, std::string why) {
  const Chart chart = read_chart();
  const bool ready = contains(chart.accounts, model::kResultAccount) &&
                     contains(chart.accounts, model::kEquityAccount) && contains(chart.journals, "MEMO");
  return PlannedCall{.kind = fmt::format("close-{}", year),
                     .expect = ready ? Expect::Sound : Expect::Either,
                     .why = ready ? std::move(why) : why + " (an account or the memorial journal is missing)",
                     .method = "POST",
                     .target = fmt::format("/api/v1/yearend/{}/close?{}", year, company_query()),
                     .closes_year = year};
}

// The first year is closed in the course of a sequence, which then goes on in the next from its
// opening booking; a later year only as the last step. A year closed before may be closed again.
std::optional<PlannedCall> BooksProperty::plan_close_year(Dice& dice) {
  const std::int32_t year = today_year();
  if (year == kFirstYear) return close_call(year, "the first year, today's");
  if (year_closed(year - 1) && dice.chance(30)) return close_call(year - 1, "a year closed before, again");
  return std::nullopt;
}

// ---- the choice of a step

std::optional<PlannedCall> BooksProperty::plan_step(Dice& dice, bool last) {
  using Planner = std::optional<PlannedCall> (BooksProperty::*)(Dice&);
  struct Weighted {
    int weight;
    Planner planner;
  };
  static const std::vector<Weighted> kSteps = {
      {14, &BooksProperty::plan_book},           {4, &BooksProperty::plan_batch},
      {4, &BooksProperty::plan_quick_book},      {5, &BooksProperty::plan_update},
      {3, &BooksProperty::plan_import_entries},  {3, &BooksProperty::plan_bank_statement},
      {5, &BooksProperty::plan_bank_booking},    {7, &BooksProperty::plan_reverse},
      {4, &BooksProperty::plan_decide},          {5, &BooksProperty::plan_delete_booking},
      {2, &BooksProperty::plan_bulk_delete},     {6, &BooksProperty::plan_delete_master_data},
      {1, &BooksProperty::plan_delete_rule},     {5, &BooksProperty::plan_create_account},
      {3, &BooksProperty::plan_create_journal},  {2, &BooksProperty::plan_create_relation},
      {3, &BooksProperty::plan_create_currency}, {2, &BooksProperty::plan_create_vat_code},
      {1, &BooksProperty::plan_create_periods},  {3, &BooksProperty::plan_create_rule},
      {3, &BooksProperty::plan_xaf_import},      {1, &BooksProperty::plan_close_empty_year},
      {3, &BooksProperty::plan_close_year},      {4, &BooksProperty::plan_foreign_invoice},
      {6, &BooksProperty::plan_foreign_payment},
  };
  if (last && dice.chance(35)) return close_call(today_year(), "the year of today, as the last step");
  int total = 0;
  for (const Weighted& step : kSteps) total += step.weight;
  for (int attempt = 0; attempt < 50; ++attempt) {
    int roll = dice.pick(0, total - 1);
    auto chosen = std::find_if(kSteps.begin(), kSteps.end(), [&](const Weighted& step) {
      roll -= step.weight;
      return roll < 0;
    });
    if (auto call = (this->*chosen->planner)(dice)) return call;
  }
  return std::nullopt;
}

}  // namespace mendavor::api::testing
