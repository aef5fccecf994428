// The booking steps of the books property: the booking create and update, the batch, the quick
// booking, the entry import, the bank statement with the booking of its staged lines, and the
// foreign-currency invoices with their payments. Each is drafted sound or with one fault that must
// be refused, in a period of the company's own calendar; a sound one in a closed year may be
// refused (the invariants of the closed year judge it).
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "books_property_requests.h"

namespace mendavor::api::testing {

using namespace property;

namespace property {

namespace {

const std::vector<std::string> kOddAmounts = {"1.005", "1e3", "+5.00", ".5", "5.", "0.0000000001"};

std::string fault_name(Fault fault) {
  switch (fault) {
    case Fault::None: return "sound";
    case Fault::Foreign: return "sound, foreign currency";
    case Fault::MissingAccount: return "an account that does not exist";
    case Fault::MissingJournal: return "a journal that does not exist";
    case Fault::MissingRelation: return "a relation that does not exist";
    case Fault::MissingCurrency: return "a currency that is not stored";
    case Fault::OddAmount: return "an amount the books cannot hold";
    case Fault::ZeroLines: return "every line zero";
    case Fault::BadPeriod: return "a period that does not exist";
    case Fault::BadYear: return "a fiscal year out of range";
    case Fault::DateOutsideYear: return "a date outside its fiscal year";
  }
  return "?";
}

// Sound lines on the chart's accounts, a relation on some of them.
std::vector<LineDraft> sound_lines(Dice& dice, const Chart& chart) {
  std::vector<LineDraft> lines;
  const std::vector<std::string> accounts = chart.line_accounts();
  for (const auto& [cents, debit] : balanced_cents(dice, dice.pick(2, 4))) {
    LineDraft line{.account = dice.one_of(accounts), .amount = cents_text(cents), .debit = debit};
    if (!chart.relations.empty() && dice.chance(25)) line.relation = dice.one_of(chart.relations);
    lines.push_back(std::move(line));
  }
  return lines;
}

void work_in(Dice& dice, Fault fault, const model::FiscalCalendar& calendar, BookingDraft& draft) {
  switch (fault) {
    case Fault::None: break;
    case Fault::Foreign: break;
    case Fault::MissingAccount:
      draft.lines[static_cast<std::size_t>(dice.pick(0, static_cast<int>(draft.lines.size()) - 1))].account =
          kMissingAccount;
      break;
    case Fault::MissingJournal: draft.journal = kMissingJournal; break;
    case Fault::MissingRelation: draft.lines.front().relation = std::string(kMissingRelation); break;
    case Fault::MissingCurrency:
      draft.currency = std::string(kMissingCurrency);
      draft.exchange_rate = "1.5";
      break;
    case Fault::OddAmount: {
      const std::string odd = dice.one_of(kOddAmounts);
      draft.lines.resize(2);
      draft.lines[0].amount = draft.lines[1].amount = odd;
      draft.lines[0].debit = true;
      draft.lines[1].debit = false;
      break;
    }
    case Fault::ZeroLines:
      for (LineDraft& line : draft.lines) line.amount = "0.00";
      break;
    case Fault::BadPeriod: draft.period = dice.chance(50) ? 13 : 255; break;
    case Fault::BadYear: draft.year = dice.chance(50) ? 0 : -1; break;
    case Fault::DateOutsideYear:
      // Two years back where the first month is not January: the periods a company made before
      // it changed its first month may still span the calendar year around the fiscal one.
      draft.date = calendar.date_in(draft.year - (calendar.start_month() == 1 ? 1 : 2), draft.period, 10);
      break;
  }
}

}  // namespace

std::optional<BookingDraft> draft_booking(Dice& dice, const Chart& chart, Fault fault,
                                          const model::FiscalCalendar& calendar, std::int32_t year) {
  if (chart.line_accounts().size() < 2 || chart.journals.empty()) return std::nullopt;
  if (fault == Fault::Foreign && chart.rated_currencies.empty()) fault = Fault::None;
  BookingDraft draft;
  draft.journal = dice.one_of(chart.journals);
  draft.year = year;
  draft.period = dice.pick(1, 12);
  draft.date = calendar.date_in(year, draft.period, dice.pick(1, 28));
  draft.description = fmt::format("Boeking {}", dice.pick(1, 99999));
  draft.lines = sound_lines(dice, chart);
  if (fault == Fault::Foreign) draft.currency = dice.one_of(chart.rated_currencies);
  work_in(dice, fault, calendar, draft);
  draft.why = fault_name(fault);
  return draft;
}

std::string transaction_json(std::int64_t id, const BookingDraft& draft) {
  std::vector<std::string> lines;
  int nr = 0;
  for (const LineDraft& line : draft.lines) {
    const std::string base = line.base_amount ? fmt::format(R"(,"base_amount":"{}")", *line.base_amount) : "";
    lines.push_back(
        fmt::format(R"({{"line_nr":{},"account_id":"{}","effective_date":"{}","description":"Regel","amount":"{}",)"
                    R"("debit_credit":"{}","relation_id":{}{}}})",
                    ++nr, line.account, draft.date, line.amount, line.debit ? "Debit" : "Credit",
                    quoted_or_null(line.relation), base));
  }
  std::string currency;
  if (draft.currency) currency += fmt::format(R"(,"currency":"{}")", *draft.currency);
  if (draft.exchange_rate) currency += fmt::format(R"(,"exchange_rate":"{}")", *draft.exchange_rate);
  return fmt::format(
      R"({{"company_id":"{}","id":{},"journal_id":"{}","description":"{}","period_number":{},"fiscal_year":{},)"
      R"("date":"{}","lines":[{}]{}}})",
      BooksProperty::kCompany, id, draft.journal, draft.description, draft.period, draft.year, draft.date,
      fmt::join(lines, ","), currency);
}

}  // namespace property

namespace {

// A sound request into a closed year may be refused.
Expect expect_of(Fault fault, bool closed_year = false) {
  return is_fault(fault) ? Expect::Refused : closed_year ? Expect::Either : Expect::Sound;
}

std::string in_closed(bool closed_year) {
  return closed_year ? " (in a closed year)" : "";
}

// `cents` at `rate`, in whole cents.
std::string base_text(std::int64_t cents, std::string_view rate) {
  const Decimal base = Decimal::from_parts(cents, 2) * Decimal::parse(rate).value_or(Decimal(1));
  return base.round_dp_half_away(2).rescaled(2).to_string();
}

}  // namespace

std::optional<PlannedCall> BooksProperty::plan_book(Dice& dice) {
  const Fault fault = pick_fault(dice);
  const std::int32_t year = booking_year(dice);
  auto draft = draft_booking(dice, read_chart(), fault, calendar_, year);
  if (!draft) return std::nullopt;
  // Without force a near-duplicate is answered with a warning and not booked: also sound.
  const std::string force = dice.chance(80) ? "&force=true" : "";
  return PlannedCall{.kind = "book",
                     .expect = expect_of(fault, year_closed(year)),
                     .why = draft->why + in_closed(year_closed(year)),
                     .method = "POST",
                     .target = fmt::format("/api/v1/journals/book?{}{}", company_query(), force),
                     .body = transaction_json(0, *draft)};
}

// A new state of an existing booking. A booking that has a storno is not changed while the storno
// stands; a storno, or a booking in a closed period or year, may be changed or refused. The close's
// result booking is left to the close.
std::optional<PlannedCall> BooksProperty::plan_update(Dice& dice) {
  auto existing = bookings();
  std::erase_if(existing, [](const BookingRow& booking) { return booking.of_close; });
  if (existing.empty()) return std::nullopt;
  const BookingRow& booking = dice.one_of(existing);
  const Fault fault = pick_fault(dice);
  const std::int32_t year = booking_year(dice);
  auto draft = draft_booking(dice, read_chart(), fault, calendar_, year);
  if (!draft) return std::nullopt;
  Expect expect = expect_of(fault, year_closed(year));
  std::string why = draft->why + in_closed(year_closed(year));
  const bool closed = booking.closed || year_closed(calendar_.place(booking.date).year);
  if (booking.has_storno) {
    expect = Expect::Refused;
    why = fmt::format("it has a storno ({})", why);
  } else if (closed && expect == Expect::Sound) {
    expect = Expect::Either;
    why = fmt::format("its period is closed ({})", why);
  } else if (booking.is_storno && expect == Expect::Sound) {
    expect = Expect::Either;
    why = fmt::format("it is a storno ({})", why);
  }
  return PlannedCall{.kind = "update",
                     .expect = expect,
                     .why = fmt::format("booking {}: {}", booking.id, why),
                     .method = "PUT",
                     .target = fmt::format("/api/v1/transactions/update?{}", company_query()),
                     .body = transaction_json(booking.id, *draft)};
}

// One to three sound rows, or one or two rows that each have a fault (so that nothing may be
// booked): a missing journal, account, VAT account or relation, or an amount whose net part gets
// three decimals.
std::optional<PlannedCall> BooksProperty::plan_batch(Dice& dice) {
  const Chart chart = read_chart();
  const std::vector<std::string> accounts = chart.line_accounts();
  if (accounts.size() < 2 || chart.journals.empty()) return std::nullopt;
  const std::int32_t year = booking_year(dice);
  const bool faulty = dice.chance(40);
  std::vector<std::string> rows;
  std::vector<std::string> faults;
  for (int i = dice.pick(1, faulty ? 2 : 3); i > 0; --i) {
    std::string journal = dice.one_of(chart.journals);
    std::string expense = dice.one_of(accounts);
    std::string counter = dice.one_of(accounts);
    std::string amount = cents_text(dice.pick(100, 500'000));
    std::optional<std::string> vat_account;
    int vat_rate = 0;
    if (dice.chance(50)) {
      vat_rate = 21;
      vat_account = dice.one_of(accounts);
    }
    std::optional<std::string> relation;
    if (!chart.relations.empty() && dice.chance(25)) relation = dice.one_of(chart.relations);
    if (faulty) {
      switch (dice.pick(0, 5)) {
        case 0:
          journal = kMissingJournal;
          faults.push_back("journal");
          break;
        case 1:
          expense = kMissingAccount;
          faults.push_back("expense account");
          break;
        case 2:
          counter = kMissingAccount;
          faults.push_back("counter account");
          break;
        case 3:
          vat_rate = 21;
          vat_account = std::string(kMissingAccount);
          faults.push_back("VAT account");
          break;
        case 4:
          relation = std::string(kMissingRelation);
          faults.push_back("relation");
          break;
        default:
          amount = "0.125";
          vat_rate = 25;
          vat_account = dice.one_of(accounts);
          faults.push_back("net amount 0.105");
      }
    }
    rows.push_back(fmt::format(
        R"({{"date":"{}","journal_id":"{}","description":"Batch {}","expense_account_id":"{}",)"
        R"("counter_account_id":"{}","amount":"{}","vat_rate":{},"vat_account_id":{},"kind":"{}","relation_id":{}}})",
        calendar_.date_in(year, dice.pick(1, 12), dice.pick(1, 28)), journal, dice.pick(1, 9999), expense, counter,
        amount, vat_rate, quoted_or_null(vat_account), dice.chance(50) ? "sales" : "purchase",
        quoted_or_null(relation)));
  }
  return PlannedCall{.kind = "book-batch",
                     .expect = faulty              ? Expect::Refused
                               : year_closed(year) ? Expect::Either
                                                   : Expect::Sound,
                     .why = (faulty ? fmt::format("every row faulty: {}", fmt::join(faults, ", ")) : "sound rows") +
                            in_closed(year_closed(year)),
                     .method = "POST",
                     .target = fmt::format("/api/v1/journals/book-batch?{}", company_query()),
                     .body = fmt::format(R"({{"company_id":"{}","items":[{}]}})", kCompany, fmt::join(rows, ",")),
                     .carried = Carried::NoFailedRows};
}

// An income or expense with its VAT split out. Its journal is the fixed purchase or sales journal,
// its VAT account whatever VAT code of the rate names one: sound only when all of that exists.
std::optional<PlannedCall> BooksProperty::plan_quick_book(Dice& dice) {
  const Chart chart = read_chart();
  const std::vector<std::string> accounts = chart.line_accounts();
  if (accounts.size() < 2) return std::nullopt;
  const std::int32_t year = booking_year(dice);
  const bool income = dice.chance(50);
  const int vat_rate = dice.one_of(std::vector<int>{0, 21, 21, 9});
  std::string category = dice.one_of(accounts);
  std::string payment = dice.one_of(accounts);
  std::string amount = cents_text(dice.pick(100, 300'000));
  std::optional<std::string> relation;
  if (!chart.relations.empty() && dice.chance(25)) relation = dice.one_of(chart.relations);

  std::vector<std::string> faults;
  if (dice.chance(35)) {
    switch (dice.pick(0, 3)) {
      case 0:
        category = kMissingAccount;
        faults.push_back("category account");
        break;
      case 1:
        payment = kMissingAccount;
        faults.push_back("payment account");
        break;
      case 2:
        relation = std::string(kMissingRelation);
        faults.push_back("relation");
        break;
      default: amount = "10.005"; faults.push_back("amount 10.005");
    }
  }
  const std::string journal = income ? "VERKOOP" : "INKOOP";
  if (!contains(chart.journals, journal)) faults.push_back("journal " + journal);

  // The VAT line's account: any code of the rate whose column names an account may be chosen;
  // VAT without such a code is refused.
  Expect expect = faults.empty() ? (year_closed(year) ? Expect::Either : Expect::Sound) : Expect::Refused;
  if (vat_rate > 0 && expect == Expect::Sound) {
    bool placed = false;
    for (const VatCodeRow& code : vat_codes()) {
      const auto& account = income ? code.to_pay_account_id : code.to_claim_account_id;
      if (code.rate != vat_rate || !account) continue;
      placed = true;
      if (!contains(chart.accounts, *account)) expect = Expect::Either;
    }
    if (!placed) {
      expect = Expect::Refused;
      faults.push_back("no VAT account of the rate");
    }
  }
  return PlannedCall{
      .kind = "quick-book",
      .expect = expect,
      .why = (faults.empty() ? (expect == Expect::Sound ? "sound" : "a VAT code of the rate names a missing account")
                             : fmt::format("faulty: {}", fmt::join(faults, ", "))) +
             in_closed(year_closed(year)),
      .method = "POST",
      .target = fmt::format("/api/v1/transactions/quick-book?{}", company_query()),
      .body = fmt::format(
          R"({{"company_id":"{}","kind":"{}","amount_inc_vat":"{}","vat_rate":{},"date":"{}","description":"Snel",)"
          R"("category_account_id":"{}","payment_account_id":"{}","relation_id":{}}})",
          kCompany, income ? "income" : "expense", amount, vat_rate,
          calendar_.date_in(year, dice.pick(1, 12), dice.pick(1, 28)), category, payment, quoted_or_null(relation))};
}

// Entries in the plain debit/credit form.
std::optional<PlannedCall> BooksProperty::plan_import_entries(Dice& dice) {
  const Fault fault = dice.one_of(std::vector<Fault>{Fault::None, Fault::None, Fault::None, Fault::MissingAccount,
                                                     Fault::MissingJournal, Fault::MissingRelation, Fault::OddAmount});
  const std::int32_t year = booking_year(dice);
  auto draft = draft_booking(dice, read_chart(), fault, calendar_, year);
  if (!draft) return std::nullopt;
  std::vector<std::string> lines;
  for (const LineDraft& line : draft->lines) {
    lines.push_back(fmt::format(R"({{"account_id":"{}","{}":"{}","relation_id":{}}})", line.account,
                                line.debit ? "debit" : "credit", line.amount, quoted_or_null(line.relation)));
  }
  return PlannedCall{
      .kind = "import-entries",
      .expect = expect_of(fault, year_closed(year)),
      .why = draft->why + in_closed(year_closed(year)),
      .method = "POST",
      .target = fmt::format("/api/v1/journals/import-entries?{}", company_query()),
      .body = fmt::format(R"({{"company_id":"{}","entries":[{{"journal_id":"{}","date":"{}","description":"{}",)"
                          R"("lines":[{}]}}]}})",
                          kCompany, draft->journal, draft->date, draft->description, fmt::join(lines, ",")),
      .carried = Carried::Imported};
}

// An MT940 statement of one to three new lines of one fiscal year: they land in the bank inbox.
std::optional<PlannedCall> BooksProperty::plan_bank_statement(Dice& dice) {
  ++statement_;
  const std::int32_t year = booking_year(dice);
  std::string entries;
  for (int i = dice.pick(1, 3); i > 0; --i) {
    const std::string date = calendar_.date_in(year, dice.pick(1, 12), dice.pick(1, 28));
    const std::string month_day = date.substr(5, 2) + date.substr(8, 2);
    const std::int64_t cents = dice.pick(1, 400'000);
    entries += fmt::format(":61:{0}{1}{1}{2}{3},{4:02}NTRFNONREF\r\n:86:Betaling {5}-{6}-{7}\r\n", date.substr(2, 2),
                           month_day, dice.chance(50) ? "C" : "D", cents / 100, cents % 100, seed_, statement_, i);
  }
  const std::string mt940 = fmt::format(
      ":20:STMT{0}\r\n:25:NL91ABNA0417164300EUR\r\n:28C:{0}/1\r\n:60F:C240101EUR0,00\r\n{1}:62F:C241231EUR0,00\r\n",
      statement_, entries);
  return PlannedCall{.kind = "bank-parse",
                     .expect = Expect::Sound,
                     .why = "a new statement",
                     .method = "POST",
                     .target = fmt::format("/api/v1/bank/parse?{}", company_query()),
                     .body = file_form(mt940, "s.sta"),
                     .content_type = "multipart/form-data; boundary=B"};
}

// One or two unbooked lines of the inbox booked against a counter account, sometimes split over
// two invoices. A faulty request holds one entry, so that nothing of it may be booked.
std::optional<PlannedCall> BooksProperty::plan_bank_booking(Dice& dice) {
  auto staged = rows_of(
      "SELECT statement_date, amount, debit_credit, description FROM bank_staging_lines "
      "WHERE company_id = ?1 AND status = 'unbooked' ORDER BY id");
  const Chart chart = read_chart();
  const std::vector<std::string> accounts = chart.line_accounts();
  if (staged.empty() || accounts.size() < 2 || chart.journals.empty()) return std::nullopt;
  // The lines of one fiscal year: the year of a line chosen at random.
  const auto year_of_line = [&](const storage::Row& line) {
    return calendar_.place(line.lenient_text("statement_date").value_or("")).year;
  };
  const std::int32_t year = year_of_line(dice.one_of(staged));
  std::erase_if(staged, [&](const storage::Row& line) { return year_of_line(line) != year; });

  std::string journal = contains(chart.journals, "BNK") ? "BNK" : dice.one_of(chart.journals);
  std::string bank = contains(accounts, "1100") ? "1100" : dice.one_of(accounts);
  // 0 sound; 1 journal, 2 bank account, 3 counter account, 4 relation missing; 5 splits off.
  const int fault = dice.chance(35) ? dice.pick(1, 5) : 0;
  static const std::vector<std::string> kFaultNames = {"sound",
                                                       "faulty: journal",
                                                       "faulty: bank account",
                                                       "faulty: counter account",
                                                       "faulty: relation",
                                                       "faulty: splits one cent over the line"};
  if (fault == 1) journal = kMissingJournal;
  if (fault == 2) bank = kMissingAccount;

  std::vector<std::string> entries;
  std::size_t next = static_cast<std::size_t>(dice.pick(0, static_cast<int>(staged.size()) - 1));
  const std::size_t count = fault > 0 ? 1 : std::min<std::size_t>(dice.pick(1, 2), staged.size());
  for (std::size_t i = 0; i < count; ++i, next = (next + 1) % staged.size()) {
    const auto& line = staged[next];
    const std::string amount = line.lenient_text("amount").value_or("0");
    std::string counter = fault == 3 ? std::string(kMissingAccount) : dice.one_of(accounts);
    std::optional<std::string> relation;
    if (!chart.relations.empty() && dice.chance(25)) relation = dice.one_of(chart.relations);
    if (fault == 4) relation = std::string(kMissingRelation);
    std::string splits = "null";
    const auto cents = static_cast<std::int64_t>(Decimal::parse(amount).value_or(Decimal()).rescaled(2).mantissa());
    if (fault == 5 || (cents > 1 && dice.chance(30))) {
      const std::int64_t first = dice.pick(1, static_cast<int>(std::max<std::int64_t>(1, cents - 1)));
      const std::int64_t off = fault == 5 ? 1 : 0;  // one cent more than the line
      splits = fmt::format(R"([{{"invoice_ref":"F1","amount":"{}"}},{{"invoice_ref":"F2","amount":"{}"}}])",
                           cents_text(first), cents_text(cents - first + off));
    }
    entries.push_back(fmt::format(
        R"({{"date":"{}","amount":"{}","credit_debit":"{}","description":"{}","counter_account_id":"{}",)"
        R"("relation_id":{},"splits":{}}})",
        line.lenient_text("statement_date").value_or(""), amount, line.lenient_text("debit_credit").value_or(""),
        line.lenient_text("description").value_or(""), counter, quoted_or_null(relation), splits));
  }
  return PlannedCall{
      .kind = "bank-book",
      .expect = fault > 0           ? Expect::Refused
                : year_closed(year) ? Expect::Either
                                    : Expect::Sound,
      .why = kFaultNames[static_cast<std::size_t>(fault)] + in_closed(year_closed(year)),
      .method = "POST",
      .target = fmt::format("/api/v1/bank/book?{}", company_query()),
      .body = fmt::format(
          R"({{"company_id":"{}","journal_id":"{}","bank_account_id":"{}","fiscal_year":{},"entries":[{}]}})", kCompany,
          journal, bank, year, fmt::join(entries, ","))};
}

// The rate of `currency` to the euro on `date`: the newest stored one on or before it.
std::optional<std::string> BooksProperty::stored_rate(std::string_view currency, std::string_view date) {
  auto rates = ids_of(
      "SELECT rate FROM exchange_rates WHERE from_currency = ?1 AND to_currency = 'EUR' AND date <= ?2 "
      "ORDER BY date DESC LIMIT 1",
      {currency, date});
  if (rates.empty()) return std::nullopt;
  return rates.front();
}

// A sales or purchase invoice in a stored currency at its rate, each line with its amount in
// euros: the receivable (1300) or payable (1600) line names the relation.
std::optional<PlannedCall> BooksProperty::plan_foreign_invoice(Dice& dice) {
  const Chart chart = read_chart();
  if (chart.rated_currencies.empty() || chart.relations.empty() || chart.journals.empty()) return std::nullopt;
  const bool sales = dice.chance(50);
  const std::string open_account = sales ? "1300" : "1600";
  const std::string result_account = sales ? "8000" : "4000";
  if (!contains(chart.accounts, open_account) || !contains(chart.accounts, result_account)) return std::nullopt;
  const std::string journal = sales ? "VERKOOP" : "INKOOP";

  const std::int32_t year = booking_year(dice);
  BookingDraft draft{.journal = contains(chart.journals, journal) ? journal : dice.one_of(chart.journals),
                     .description = fmt::format("Factuur {}", dice.pick(1, 99999)),
                     .period = dice.pick(1, 12),
                     .year = year,
                     .currency = dice.one_of(chart.rated_currencies)};
  draft.date = calendar_.date_in(year, draft.period, dice.pick(1, 28));
  draft.exchange_rate = stored_rate(*draft.currency, draft.date);
  if (!draft.exchange_rate) return std::nullopt;
  const std::int64_t cents = dice.pick(100, 500'000);
  const std::string amount = cents_text(cents);
  const std::string base = base_text(cents, *draft.exchange_rate);
  const std::string& relation = dice.one_of(chart.relations);
  draft.lines = {LineDraft{.account = sales ? open_account : result_account,
                           .amount = amount,
                           .debit = true,
                           .relation = sales ? std::optional(relation) : std::nullopt,
                           .base_amount = base},
                 LineDraft{.account = sales ? result_account : open_account,
                           .amount = amount,
                           .debit = false,
                           .relation = sales ? std::nullopt : std::optional(relation),
                           .base_amount = base}};
  return PlannedCall{.kind = sales ? "foreign-sales-invoice" : "foreign-purchase-invoice",
                     .expect = year_closed(year) ? Expect::Either : Expect::Sound,
                     .why = fmt::format("{} {} at {} ({} EUR) for {}{}", *draft.currency, amount, *draft.exchange_rate,
                                        base, relation, in_closed(year_closed(year))),
                     .method = "POST",
                     .target = fmt::format("/api/v1/journals/book?{}&force=true", company_query()),
                     .body = transaction_json(0, draft)};
}

namespace {

// An open line of a foreign invoice as the payment planner reads it.
struct ForeignInvoice {
  std::int64_t id = 0;
  std::string currency;
  std::string rate;
  std::string date;
  std::string account;
  std::string relation;
  std::string amount;
  std::string base_amount;
  bool sales() const { return account.starts_with("130"); }
};

// The payment's lines in euros: the open line cleared at the invoice's base amount, the bank at
// `paid`, and the difference on an exchange result account.
std::vector<LineDraft> euro_payment_lines(const ForeignInvoice& invoice, const std::string& bank, const Decimal& paid,
                                          const std::string& gain_account, const std::string& loss_account) {
  const Decimal base = Decimal::parse(invoice.base_amount).value_or(Decimal());
  const bool sales = invoice.sales();
  std::vector<LineDraft> lines = {
      LineDraft{.account = bank, .amount = paid.to_string(), .debit = sales},
      LineDraft{
          .account = invoice.account, .amount = invoice.base_amount, .debit = !sales, .relation = invoice.relation}};
  const Decimal gain = sales ? paid - base : base - paid;
  if (!gain.is_zero()) {
    lines.push_back(LineDraft{.account = gain.is_positive() ? gain_account : loss_account,
                              .amount = gain.abs().to_string(),
                              .debit = gain.is_negative()});
  }
  return lines;
}

}  // namespace

// The payment of a foreign invoice no payment was sent for, in the same or a later year: in its
// currency at its rate (the open line cleared in both amounts), or in euros at another rate with
// the difference booked as exchange result (cleared in euros only).
std::optional<PlannedCall> BooksProperty::plan_foreign_payment(Dice& dice) {
  std::vector<ForeignInvoice> invoices;
  for (const auto& row : rows_of(
           "SELECT t.id, t.currency, t.exchange_rate, substr(t.date, 1, 10) AS date, l.account_id, l.relation_id, "
           "l.amount, l.base_amount FROM transactions t JOIN transaction_lines l ON l.company_id = t.company_id "
           "AND l.transaction_id = t.id WHERE t.company_id = ?1 AND t.is_posted = 1 AND t.reverses_id IS NULL "
           "AND t.currency IS NOT NULL AND t.currency NOT IN ('', 'EUR') AND t.exchange_rate IS NOT NULL "
           "AND l.relation_id IS NOT NULL AND l.base_amount IS NOT NULL AND ((l.account_id LIKE '130%' "
           "AND l.debit_credit = 'Debit') OR (l.account_id LIKE '160%' AND l.debit_credit = 'Credit')) "
           "AND NOT EXISTS (SELECT 1 FROM transactions r WHERE r.company_id = t.company_id AND r.reverses_id = t.id) "
           "ORDER BY t.id, l.line_nr")) {
    ForeignInvoice invoice{.id = row.lenient_int64("id").value_or(0),
                           .currency = row.lenient_text("currency").value_or(""),
                           .rate = row.lenient_text("exchange_rate").value_or(""),
                           .date = row.lenient_text("date").value_or(""),
                           .account = row.lenient_text("account_id").value_or(""),
                           .relation = row.lenient_text("relation_id").value_or(""),
                           .amount = row.lenient_text("amount").value_or(""),
                           .base_amount = row.lenient_text("base_amount").value_or("")};
    if (!paid_invoices_.contains(invoice.id)) invoices.push_back(std::move(invoice));
  }
  const Chart chart = read_chart();
  const std::string bank = contains(chart.accounts, "1100") ? "1100" : "1000";
  const std::string gain_account = contains(chart.accounts, "8100") ? "8100" : "8000";
  const std::string loss_account = contains(chart.accounts, "4100") ? "4100" : "4000";
  if (invoices.empty() || chart.journals.empty() || !contains(chart.accounts, bank) ||
      !contains(chart.accounts, gain_account) || !contains(chart.accounts, loss_account)) {
    return std::nullopt;
  }
  const ForeignInvoice invoice = dice.one_of(invoices);
  paid_invoices_.insert(invoice.id);

  const model::YearPeriod invoiced = calendar_.place(invoice.date);
  const std::int32_t year = std::max(booking_year(dice), invoiced.year);
  BookingDraft draft{.journal = contains(chart.journals, "BNK") ? "BNK" : dice.one_of(chart.journals),
                     .description = fmt::format("Betaling factuur {}", invoice.id),
                     .period = dice.pick(year == invoiced.year ? invoiced.period : 1, 12),
                     .year = year};
  draft.date = calendar_.date_in(year, draft.period, dice.pick(1, 28));
  std::string how;
  if (contains(chart.rated_currencies, invoice.currency) && dice.chance(50)) {
    draft.currency = invoice.currency;
    draft.exchange_rate = invoice.rate;
    const bool sales = invoice.sales();
    draft.lines = {
        LineDraft{.account = bank, .amount = invoice.amount, .debit = sales, .base_amount = invoice.base_amount},
        LineDraft{.account = invoice.account,
                  .amount = invoice.amount,
                  .debit = !sales,
                  .relation = invoice.relation,
                  .base_amount = invoice.base_amount}};
    how = fmt::format("{} {} at {}", invoice.currency, invoice.amount, invoice.rate);
  } else {
    const Decimal base = Decimal::parse(invoice.base_amount).value_or(Decimal());
    const Decimal paid = (base * Decimal::from_parts(100 + dice.pick(-5, 5), 2)).round_dp_half_away(2).rescaled(2);
    if (!paid.is_positive()) return std::nullopt;
    draft.lines = euro_payment_lines(invoice, bank, paid, gain_account, loss_account);
    how = fmt::format("EUR {} for {} EUR", paid, invoice.base_amount);
  }
  return PlannedCall{.kind = "foreign-payment",
                     .expect = year_closed(year) ? Expect::Either : Expect::Sound,
                     .why = fmt::format("invoice {} of {} ({}) paid in {}{}", invoice.id, invoice.relation,
                                        invoice.account, how, in_closed(year_closed(year))),
                     .method = "POST",
                     .target = fmt::format("/api/v1/journals/book?{}&force=true", company_query()),
                     .body = transaction_json(0, draft)};
}

// Mostly the year of today; now and then the next one, or once the first year is closed the one
// before.
std::int32_t BooksProperty::booking_year(Dice& dice) const {
  const std::int32_t year = today_year();
  const int roll = dice.pick(0, 99);
  if (roll < 70) return year;
  if (roll < 85) return year + 1;
  return year > kFirstYear ? year - 1 : year;
}

}  // namespace mendavor::api::testing
