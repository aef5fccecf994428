// The booking steps of the books property: the booking create and update, the batch, the quick
// booking, the entry import, and the bank statement with the booking of its staged lines. Each is
// drafted sound or with one fault that must be refused.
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
  for (const auto& [cents, debit] : balanced_cents(dice, dice.pick(2, 4))) {
    LineDraft line{.account = dice.one_of(chart.accounts), .amount = cents_text(cents), .debit = debit};
    if (!chart.relations.empty() && dice.chance(25)) line.relation = dice.one_of(chart.relations);
    lines.push_back(std::move(line));
  }
  return lines;
}

void work_in(Dice& dice, Fault fault, BookingDraft& draft) {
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
    case Fault::DateOutsideYear: draft.date = date_in(2023, draft.period, 10); break;
  }
}

}  // namespace

std::optional<BookingDraft> draft_booking(Dice& dice, const Chart& chart, Fault fault) {
  if (chart.accounts.size() < 2 || chart.journals.empty()) return std::nullopt;
  if (fault == Fault::Foreign && chart.rated_currencies.empty()) fault = Fault::None;
  BookingDraft draft;
  draft.journal = dice.one_of(chart.journals);
  draft.period = dice.pick(1, 12);
  draft.date = date_in(2024, draft.period, dice.pick(1, 28));
  draft.description = fmt::format("Boeking {}", dice.pick(1, 99999));
  draft.lines = sound_lines(dice, chart);
  if (fault == Fault::Foreign) draft.currency = dice.one_of(chart.rated_currencies);
  work_in(dice, fault, draft);
  draft.why = fault_name(fault);
  return draft;
}

std::string transaction_json(std::int64_t id, const BookingDraft& draft) {
  std::vector<std::string> lines;
  int nr = 0;
  for (const LineDraft& line : draft.lines) {
    lines.push_back(fmt::format(
        R"({{"line_nr":{},"account_id":"{}","effective_date":"{}","description":"Regel","amount":"{}",)"
        R"("debit_credit":"{}","relation_id":{}}})",
        ++nr, line.account, draft.date, line.amount, line.debit ? "Debit" : "Credit", quoted_or_null(line.relation)));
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

Expect expect_of(Fault fault) {
  return is_fault(fault) ? Expect::Refused : Expect::Sound;
}

}  // namespace

std::optional<PlannedCall> BooksProperty::plan_book(Dice& dice) {
  const Fault fault = pick_fault(dice);
  auto draft = draft_booking(dice, read_chart(), fault);
  if (!draft) return std::nullopt;
  // Without force a near-duplicate is answered with a warning and not booked: also sound.
  const std::string force = dice.chance(80) ? "&force=true" : "";
  return PlannedCall{.kind = "book",
                     .expect = expect_of(fault),
                     .why = draft->why,
                     .method = "POST",
                     .target = fmt::format("/api/v1/journals/book?{}{}", company_query(), force),
                     .body = transaction_json(0, *draft)};
}

// A new state of an existing booking. A booking that has a storno is not changed while the storno
// stands; a storno, or a booking in a closed period, may be changed or refused.
std::optional<PlannedCall> BooksProperty::plan_update(Dice& dice) {
  const auto existing = bookings();
  if (existing.empty()) return std::nullopt;
  const BookingRow& booking = dice.one_of(existing);
  const Fault fault = pick_fault(dice);
  auto draft = draft_booking(dice, read_chart(), fault);
  if (!draft) return std::nullopt;
  Expect expect = expect_of(fault);
  std::string why = draft->why;
  if (booking.has_storno) {
    expect = Expect::Refused;
    why = fmt::format("it has a storno ({})", why);
  } else if (booking.closed && expect == Expect::Sound) {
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
  if (chart.accounts.size() < 2 || chart.journals.empty()) return std::nullopt;
  const bool faulty = dice.chance(40);
  std::vector<std::string> rows;
  std::vector<std::string> faults;
  for (int i = dice.pick(1, faulty ? 2 : 3); i > 0; --i) {
    std::string journal = dice.one_of(chart.journals);
    std::string expense = dice.one_of(chart.accounts);
    std::string counter = dice.one_of(chart.accounts);
    std::string amount = cents_text(dice.pick(100, 500'000));
    std::optional<std::string> vat_account;
    int vat_rate = 0;
    if (dice.chance(50)) {
      vat_rate = 21;
      vat_account = dice.one_of(chart.accounts);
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
          vat_account = dice.one_of(chart.accounts);
          faults.push_back("net amount 0.105");
      }
    }
    rows.push_back(fmt::format(
        R"({{"date":"{}","journal_id":"{}","description":"Batch {}","expense_account_id":"{}",)"
        R"("counter_account_id":"{}","amount":"{}","vat_rate":{},"vat_account_id":{},"kind":"{}","relation_id":{}}})",
        date_in(2024, dice.pick(1, 12), dice.pick(1, 28)), journal, dice.pick(1, 9999), expense, counter, amount,
        vat_rate, quoted_or_null(vat_account), dice.chance(50) ? "sales" : "purchase", quoted_or_null(relation)));
  }
  return PlannedCall{.kind = "book-batch",
                     .expect = faulty ? Expect::Refused : Expect::Sound,
                     .why = faulty ? fmt::format("every row faulty: {}", fmt::join(faults, ", ")) : "sound rows",
                     .method = "POST",
                     .target = fmt::format("/api/v1/journals/book-batch?{}", company_query()),
                     .body = fmt::format(R"({{"company_id":"{}","items":[{}]}})", kCompany, fmt::join(rows, ",")),
                     .carried = Carried::NoFailedRows};
}

// An income or expense with its VAT split out. Its journal is the fixed purchase or sales journal,
// its VAT account whatever VAT code of the rate names one: sound only when all of that exists.
std::optional<PlannedCall> BooksProperty::plan_quick_book(Dice& dice) {
  const Chart chart = read_chart();
  if (chart.accounts.size() < 2) return std::nullopt;
  const bool income = dice.chance(50);
  const int vat_rate = dice.one_of(std::vector<int>{0, 21, 21, 9});
  std::string category = dice.one_of(chart.accounts);
  std::string payment = dice.one_of(chart.accounts);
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
  Expect expect = faults.empty() ? Expect::Sound : Expect::Refused;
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
      .why = faults.empty() ? (expect == Expect::Sound ? "sound" : "a VAT code of the rate names a missing account")
                            : fmt::format("faulty: {}", fmt::join(faults, ", ")),
      .method = "POST",
      .target = fmt::format("/api/v1/transactions/quick-book?{}", company_query()),
      .body = fmt::format(
          R"({{"company_id":"{}","kind":"{}","amount_inc_vat":"{}","vat_rate":{},"date":"{}","description":"Snel",)"
          R"("category_account_id":"{}","payment_account_id":"{}","relation_id":{}}})",
          kCompany, income ? "income" : "expense", amount, vat_rate, date_in(2024, dice.pick(1, 12), dice.pick(1, 28)),
          category, payment, quoted_or_null(relation))};
}

// Entries in the plain debit/credit form.
std::optional<PlannedCall> BooksProperty::plan_import_entries(Dice& dice) {
  const Fault fault = dice.one_of(std::vector<Fault>{Fault::None, Fault::None, Fault::None, Fault::MissingAccount,
                                                     Fault::MissingJournal, Fault::MissingRelation, Fault::OddAmount});
  auto draft = draft_booking(dice, read_chart(), fault);
  if (!draft) return std::nullopt;
  std::vector<std::string> lines;
  for (const LineDraft& line : draft->lines) {
    lines.push_back(fmt::format(R"({{"account_id":"{}","{}":"{}","relation_id":{}}})", line.account,
                                line.debit ? "debit" : "credit", line.amount, quoted_or_null(line.relation)));
  }
  return PlannedCall{
      .kind = "import-entries",
      .expect = expect_of(fault),
      .why = draft->why,
      .method = "POST",
      .target = fmt::format("/api/v1/journals/import-entries?{}", company_query()),
      .body = fmt::format(R"({{"company_id":"{}","entries":[{{"journal_id":"{}","date":"{}","description":"{}",)"
                          R"("lines":[{}]}}]}})",
                          kCompany, draft->journal, draft->date, draft->description, fmt::join(lines, ",")),
      .carried = Carried::Imported};
}

// An MT940 statement of one to three new lines of 2024: they land in the bank inbox.
std::optional<PlannedCall> BooksProperty::plan_bank_statement(Dice& dice) {
  ++statement_;
  std::string entries;
  for (int i = dice.pick(1, 3); i > 0; --i) {
    const int month = dice.pick(1, 12);
    const int day = dice.pick(1, 28);
    const std::int64_t cents = dice.pick(1, 400'000);
    entries += fmt::format(":61:24{0:02}{1:02}{0:02}{1:02}{2}{3},{4:02}NTRFNONREF\r\n:86:Betaling {5}-{6}-{7}\r\n",
                           month, day, dice.chance(50) ? "C" : "D", cents / 100, cents % 100, seed_, statement_, i);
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
  const auto staged = rows_of(
      "SELECT statement_date, amount, debit_credit, description FROM bank_staging_lines "
      "WHERE company_id = ?1 AND status = 'unbooked' ORDER BY id");
  const Chart chart = read_chart();
  if (staged.empty() || chart.accounts.size() < 2 || chart.journals.empty()) return std::nullopt;

  std::string journal = contains(chart.journals, "BNK") ? "BNK" : dice.one_of(chart.journals);
  std::string bank = contains(chart.accounts, "1100") ? "1100" : dice.one_of(chart.accounts);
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
    std::string counter = fault == 3 ? std::string(kMissingAccount) : dice.one_of(chart.accounts);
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
      .expect = fault > 0 ? Expect::Refused : Expect::Sound,
      .why = kFaultNames[static_cast<std::size_t>(fault)],
      .method = "POST",
      .target = fmt::format("/api/v1/bank/book?{}", company_query()),
      .body = fmt::format(
          R"({{"company_id":"{}","journal_id":"{}","bank_account_id":"{}","fiscal_year":2024,"entries":[{}]}})",
          kCompany, journal, bank, fmt::join(entries, ","))};
}

}  // namespace mendavor::api::testing
