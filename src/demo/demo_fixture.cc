// The demo company's fixture and the two workers that write it.
#include "demo/demo_fixture.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/dates.h"
#include "json/writer.h"
#include "ledger/fiscal_calendar.h"
#include "relations/relation_store.h"
#include "storage/pool.h"
#include "storage/settings.h"
#include "storage/statistics.h"

namespace mendavor::demo {
namespace {

constexpr std::string_view kCompanyName = "Demo Administratie VOF";

struct DemoAccount {
  std::string_view id;
  std::string_view description;
  AccountType type;
};

constexpr DemoAccount kAccounts[] = {
    {"11001", "Bank INGB", AccountType::Balance},
    {"13010", "Debiteuren", AccountType::Balance},
    {"15020", "BTW af te dragen hoog", AccountType::Balance},
    {"15220", "Voorbelasting", AccountType::Balance},
    {"16010", "Crediteuren", AccountType::Balance},
    {"40100", "Kantoorartikelen", AccountType::ProfitLoss},
    {"40200", "Software / SaaS", AccountType::ProfitLoss},
    {"80002", "Verkoop hoog 21%", AccountType::ProfitLoss},
    {"80003", "Verkoop binnen EU", AccountType::ProfitLoss},
};

struct DemoJournal {
  std::string_view id;
  std::string_view description;
  JournalType type;
};

constexpr DemoJournal kJournals[] = {
    {"VERKOOP", "Verkoopboek", JournalType::Sales},
    {"INKOOP", "Inkoopboek", JournalType::Purchase},
    {"BANK", "Bank INGB", JournalType::Bank},
    {"MEMO", "Memoriaal", JournalType::Memorial},
};

struct DemoRelation {
  std::string_view id;
  std::string_view name;
  std::string_view country;
  std::string_view tax_ident;
};

constexpr DemoRelation kRelations[] = {
    {"CUST-001", "Van Dalen Koffie BV", "NL", "NL001234567B01"},
    {"CUST-EU-001", "Berlin Retail GmbH", "DE", "DE987654321"},
    {"SUP-001", "Office Depot Nederland", "NL", "NL009876543B01"},
    {"SUP-EU-001", "Parisian Cloud SAS", "FR", "FR12345678901"},
};

struct DemoBooking {
  std::string_view journal_id;
  unsigned month;
  unsigned day;
  std::string description;
  std::vector<DemoLine> lines;
};

constexpr auto D = DebitCredit::Debit;
constexpr auto C = DebitCredit::Credit;

// The nine bookings in the order they are stored. The year texts inside the descriptions and
// references are part of the text; the dates take the seeding year.
const std::vector<DemoBooking>& demo_bookings() {
  // clang-format off
  static const std::vector<DemoBooking> kBookings = [] {
    std::vector<DemoBooking> bookings = {
        {"VERKOOP", 2, 15, "CUST-001 factuur 2025-001",
         {{"13010", "121.00", "CUST-001", D, "INV-001"},
          {"15020", "21.00", std::nullopt, C, std::nullopt},
          {"80002", "100.00", "CUST-001", C, "INV-001"}}},
        {"BANK", 3, 5, "CUST-001 betaling INV-001",
         {{"11001", "121.00", std::nullopt, D, std::nullopt},
          {"13010", "121.00", "CUST-001", C, "INV-001"}}},
        {"VERKOOP", 5, 10, "CUST-EU-001 export invoice",
         {{"13010", "2500.00", "CUST-EU-001", D, "INV-002"},
          {"80003", "2500.00", "CUST-EU-001", C, "INV-002"}}},
        {"INKOOP", 1, 20, "Office Depot bestelling",
         {{"40100", "82.64", "SUP-001", D, "OD-2025-42"},
          {"15220", "17.36", std::nullopt, D, std::nullopt},
          {"16010", "100.00", "SUP-001", C, "OD-2025-42"}}},
        {"BANK", 2, 5, "Office Depot betaling",
         {{"16010", "100.00", "SUP-001", D, "OD-2025-42"},
          {"11001", "100.00", std::nullopt, C, std::nullopt}}},
    };
    // The monthly SaaS invoices of April to June, each under its own reference.
    constexpr std::pair<unsigned, std::string_view> kSaas[] = {{4, "PAR-042"}, {5, "PAR-043"}, {6, "PAR-044"}};
    for (const auto& [month, reference] : kSaas) {
      bookings.push_back({"INKOOP", month, 1, fmt::format("Parisian Cloud {}", reference),
                          {{"40200", "50.00", "SUP-EU-001", D, reference},
                           {"16010", "50.00", "SUP-EU-001", C, reference}}});
    }
    bookings.push_back({"VERKOOP", 8, 20, "CUST-001 factuur 2025-099 (open)",
                        {{"13010", "605.00", "CUST-001", D, "INV-099"},
                         {"15020", "105.00", std::nullopt, C, std::nullopt},
                         {"80002", "500.00", "CUST-001", C, "INV-099"}}});
    return bookings;
  }();
  // clang-format on
  return kBookings;
}

constexpr std::string_view kTemplateId = "tpl-saas-parisian";
constexpr std::string_view kSeededMark = "demo_seeded_at";
constexpr std::string_view kSeededMarkDescription = "When the demo bookings were made (a second seed books none)";

// The template's lines as stored: a compact JSON array, keys in a fixed order, all values texts.
std::string template_lines_json() {
  json::Writer w;
  w.begin_array();
  for (std::string_view side : {"Debit", "Credit"}) {
    w.begin_object();
    w.key("account_id");
    w.string(side == "Debit" ? "40200" : "16010");
    w.key("description");
    w.string("Parisian Cloud SaaS");
    w.key("amount");
    w.string("50.00");
    w.key("debit_credit");
    w.string(side);
    w.key("relation_id");
    w.string("SUP-EU-001");
    w.end_object();
  }
  w.end_array();
  return std::move(w).take();
}

// Deletes the company's demo-relevant rows in one database transaction, so that a failure on the
// way (a constraint, a full disk) rolls every delete back instead of leaving half-emptied books.
Result<void> wipe_company(storage::Pool& pool, std::string_view company_id) {
  static constexpr std::string_view kDeletes[] = {
      "DELETE FROM transaction_lines WHERE company_id = ?1", "DELETE FROM transactions WHERE company_id = ?1",
      "DELETE FROM booking_templates WHERE company_id = ?1", "DELETE FROM relations WHERE company_id = ?1",
      "DELETE FROM journals WHERE company_id = ?1",          "DELETE FROM ledger_accounts WHERE company_id = ?1",
  };
  auto transaction = TRY(pool.begin_immediate());
  for (std::string_view sql : kDeletes) TRY(transaction.execute(sql, {company_id}));
  return transaction.commit();
}

Result<bool> seed_template(storage::Pool& pool, std::string_view company_id) {
  // The id is the table's key across all companies, so a template of another company blocks it.
  auto existing = TRY(pool.fetch_optional("SELECT id FROM booking_templates WHERE id = ?1", {kTemplateId}));
  if (existing) return false;
  Date today = clock::today_utc();
  std::string next_run = format_date(add_days(today, 15));
  TRY(
      pool.execute("INSERT INTO booking_templates (id, company_id, name, description, journal_id, lines, relation_id, "
                   "is_recurring, recurrence_interval, recurring_day, next_run_date) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, 'monthly', 1, ?8)",
                   {kTemplateId, company_id, "Parisian Cloud SaaS (maandelijks)", "Demo terugkerende boeking", "INKOOP",
                    template_lines_json(), "SUP-EU-001", next_run}));
  return true;
}

}  // namespace

Result<std::int64_t> insert_demo_transaction(const ledger::Books& storage, std::string_view company_id,
                                             std::string_view journal_id, std::string_view description,
                                             std::span<const DemoLine> lines, std::int32_t year, unsigned month,
                                             unsigned day) {
  if (!is_valid_date(year, month, day)) {
    return fail(DomainError::validation(fmt::format("invalid demo date {}-{}-{}", year, month, day)));
  }
  Date date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  Transaction booking;
  booking.company_id = std::string(company_id);
  booking.journal_id = std::string(journal_id);
  booking.description = std::string(description);
  booking.date = date;
  TRY(ledger::label_by_date(storage.pool(), booking));
  std::int64_t line_nr = 0;
  for (const DemoLine& fixture : lines) {
    TransactionLine& line = booking.lines.emplace_back();
    line.line_nr = ++line_nr;
    line.account_id = std::string(fixture.account_id);
    line.debit_credit = fixture.side;
    if (fixture.relation_id) line.relation_id = std::string(*fixture.relation_id);
    line.amount = Decimal::parse(fixture.amount).value_or(Decimal{});
    line.description = booking.description;
    line.effective_date = date;
    if (fixture.invoice_ref) {
      line.doc_ref = std::string(*fixture.invoice_ref);
      line.invoice_ref = std::string(*fixture.invoice_ref);
    }
  }
  return storage.insert_transaction(booking);
}

Result<DemoSeedCounts> seed_demo_company(const ledger::Books& storage, std::string_view company_id,
                                         bool wipe_existing) {
  storage::Pool& pool = storage.pool();
  DemoSeedCounts counts;
  if (wipe_existing) TRY(wipe_company(pool, company_id));

  TRY(pool.execute("INSERT OR IGNORE INTO companies (id, name) VALUES (?1, ?2)", {company_id, kCompanyName}));

  for (const DemoAccount& account : kAccounts) {
    if (TRY(storage.ledger_account_exists(company_id, account.id))) continue;
    TRY(storage.insert_ledger_account(LedgerAccount{std::string(company_id), std::string(account.id),
                                                    std::string(account.description), account.type, std::nullopt,
                                                    std::nullopt}));
    ++counts.accounts;
  }

  for (const DemoJournal& journal : kJournals) {
    if (TRY(storage.get_journal(company_id, journal.id))) continue;
    TRY(storage.insert_journal(
        Journal{std::string(company_id), std::string(journal.id), std::string(journal.description), journal.type}));
    ++counts.journals;
  }

  for (const DemoRelation& fixture : kRelations) {
    if (TRY(relations::relation_exists(storage.pool(), company_id, fixture.id))) continue;
    Relation relation;
    relation.company_id = std::string(company_id);
    relation.id = std::string(fixture.id);
    relation.name = std::string(fixture.name);
    relation.tax_registration_country = std::string(fixture.country);
    relation.tax_ident = std::string(fixture.tax_ident);
    relation.street_address = Address{"", "", "", std::string(fixture.country)};
    TRY(relations::insert_relation(storage.pool(), relation));
    ++counts.relations;
  }

  // The bookings have no key of their own to look up, so a mark says they were made: a second
  // seed must not book them twice.
  if (wipe_existing || storage::get_own_setting(pool, company_id, kSeededMark, "").empty()) {
    // One year for all bookings, taken once, so a run across midnight of 31 December stays in one year.
    auto year = static_cast<std::int32_t>(static_cast<int>(clock::today_utc().year()));
    for (const DemoBooking& booking : demo_bookings()) {
      TRY(insert_demo_transaction(storage, company_id, booking.journal_id, booking.description, booking.lines, year,
                                  booking.month, booking.day));
      ++counts.transactions;
    }
    TRY(storage::save_setting_row(pool, company_id, kSeededMark, clock::now_rfc3339(),
                                  std::string(kSeededMarkDescription)));
  }

  if (TRY(seed_template(pool, company_id))) ++counts.templates;
  if (counts.transactions > 0) storage::refresh_statistics(pool, storage::kBookingTables);
  return counts;
}

}  // namespace mendavor::demo
