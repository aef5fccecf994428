// The statements of the XAF export.
#include "xaf/xaf_export_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>

#include "json/record.h"
#include "storage/company_rows.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"

namespace mendavor::xaf {
namespace {

// Through the primary key: the company's accounts in (relation_id, account_nr) order.
constexpr std::string_view kBankAccounts =
    "SELECT relation_id, account_nr, bank_id FROM relation_bank_accounts WHERE company_id = ?1 "
    "ORDER BY relation_id, account_nr";

// The journal's posted bookings of the year through idx_transactions_journal_posted, each
// booking's lines through the lines' key. An aggregate keeps no ORDER BY, so the order of the file
// is made after the read (load_export_bookings).
constexpr std::string_view kBookingLines =
    "SELECT visit_rows(t.id, t.description, t.date, t.period_number, l.line_nr, l.account_id, l.description, "
    "l.doc_ref, l.relation_id, l.invoice_ref, l.amount, l.effective_date, l.debit_credit, t.currency, "
    "l.base_amount) "
    "FROM transactions t LEFT JOIN transaction_lines l ON l.company_id = t.company_id AND l.transaction_id = t.id "
    "WHERE t.company_id = ?1 AND t.journal_id = ?2 AND t.fiscal_year = ?3 AND t.is_posted = 1 "
    "AND t.id BETWEEN ?4 AND ?5";

// The numbers of the next slice of the journal's posted bookings of the year from ?4 down,
// highest first, from the same index alone.
constexpr std::string_view kSliceNumbers =
    "SELECT id FROM transactions WHERE company_id = ?1 AND journal_id = ?2 AND fiscal_year = ?3 AND is_posted = 1 "
    "AND id <= ?4 ORDER BY id DESC LIMIT ?5";

// Bookings read and held at a time: a few megabytes for bookings of usual size.
constexpr std::int64_t kSliceBookings = 2000;

// Highest booking number first, lines by line number. Rows of one booking normally come
// together; should the plan ever split them, the pieces are joined here.
void put_in_file_order(std::vector<XafExportTransaction>& bookings) {
  auto newest_first = [](const XafExportTransaction& a, const XafExportTransaction& b) { return a.nr > b.nr; };
  if (!std::is_sorted(bookings.begin(), bookings.end(), newest_first)) {
    std::stable_sort(bookings.begin(), bookings.end(), newest_first);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < bookings.size(); ++i) {
    if (kept > 0 && bookings[kept - 1].nr == bookings[i].nr) {
      auto& lines = bookings[kept - 1].lines;
      std::move(bookings[i].lines.begin(), bookings[i].lines.end(), std::back_inserter(lines));
      continue;
    }
    if (kept != i) bookings[kept] = std::move(bookings[i]);
    ++kept;
  }
  bookings.resize(kept);
  auto by_number = [](const XafExportLine& a, const XafExportLine& b) { return a.line_nr < b.line_nr; };
  for (XafExportTransaction& booking : bookings) {
    if (!std::is_sorted(booking.lines.begin(), booking.lines.end(), by_number)) {
      std::sort(booking.lines.begin(), booking.lines.end(), by_number);
    }
  }
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// What stands for a stored date that does not read (the file is not written then): a date the
// export's check passes, so that the unreadable text is the one problem reported for it.
constexpr Date kUnreadDate{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};

// The year's posted bookings through idx_transactions_year_posted, which holds their journal ids,
// each journal looked up by its key; a row per booking whose journal is missing (normally none),
// made distinct after the read so that the plan stays on the year's range.
constexpr std::string_view kBookingsWithoutJournal =
    "SELECT t.journal_id FROM transactions t WHERE t.company_id = ?1 AND t.fiscal_year = ?2 AND t.is_posted = 1 "
    "AND NOT EXISTS (SELECT 1 FROM journals j WHERE j.company_id = t.company_id AND j.id = t.journal_id)";

}  // namespace

Result<std::vector<XafExportRelation>> load_export_relations(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all("SELECT * FROM relations WHERE company_id = ?1 ORDER BY id", {company_id}));
  std::vector<XafExportRelation> relations = TRY(storage::decode_rows(rows, storage::read_relation_row));
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < relations.size(); ++i) index.emplace(relations[i].id, i);
  for (const storage::Row& row : TRY(pool.fetch_all(kBankAccounts, {company_id}))) {
    auto relation_id = TRY(row.text("relation_id"));
    auto found = index.find(relation_id);
    if (found == index.end()) continue;  // cannot happen: the key holds the accounts to their relation
    relations[found->second].bank_accounts.push_back(TRY(storage::read_bank_account_row(row)));
  }
  return relations;
}

Result<std::vector<XafExportAccount>> load_export_accounts(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all("SELECT * FROM ledger_accounts WHERE company_id = ?1 ORDER BY id", {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) -> Result<XafExportAccount> {
    LedgerAccount account = TRY(storage::read_ledger_account_row(row));
    return XafExportAccount{std::move(account.id), std::move(account.description), account.account_type};
  });
}

namespace {

// The bookings numbered `lowest` to `highest` in file order.
Result<std::vector<XafExportTransaction>> read_slice(storage::DbTransaction& reads, std::string_view company_id,
                                                     std::string_view journal_id, std::int32_t fiscal_year,
                                                     std::int64_t lowest, std::int64_t highest,
                                                     ExportProblems& unreadable) {
  std::vector<XafExportTransaction> bookings;
  auto bad_value = [&](std::string_view place, std::string_view what, std::string_view text) {
    unreadable.add(fmt::format("{}: the stored {} '{}' cannot be read", place, what, text));
  };
  auto visit = [&](const storage::RowView& row) {
    std::int64_t id = row.int64(0);
    if (bookings.empty() || bookings.back().nr != id) {
      XafExportTransaction& booking = bookings.emplace_back();
      booking.nr = id;
      booking.description = std::string(row.text(1).value_or(""));
      std::string_view date = row.text(2).value_or("");
      auto parsed = json::parse_date_text(date);
      if (!parsed) bad_value(fmt::format("booking {}", id), "date", date);
      booking.date = parsed.value_or(kUnreadDate);
      booking.period_number = row.int64(3);
    }
    if (!row.text(4)) return true;  // a booking without lines
    XafExportLine& line = bookings.back().lines.emplace_back();
    line.line_nr = row.int64(4);
    line.account_id = std::string(row.text(5).value_or(""));
    line.description = std::string(row.text(6).value_or(""));
    line.doc_ref = owned(row.text(7));
    line.relation_id = owned(row.text(8));
    line.invoice_ref = owned(row.text(9));
    const std::string place = fmt::format("booking {} line {}", id, line.line_nr);
    std::string_view amount = row.text(10).value_or("");
    if (auto value = Decimal::parse(amount)) {
      line.amount = *value;
    } else {
      bad_value(place, "amount", amount);
    }
    // The file's amounts are in the base currency; a line booked in another currency keeps its
    // own amount beside it.
    if (std::optional<std::string_view> base = row.text(14)) {
      if (auto value = Decimal::parse(*base)) {
        line.foreign_currency = std::string(row.text(13).value_or(""));
        line.foreign_amount = line.amount;
        line.amount = *value;
      } else {
        bad_value(place, "base amount", *base);
      }
    }
    std::string_view effective = row.text(11).value_or("");
    auto date = json::parse_date_text(effective);
    if (!date) bad_value(place, "effective date", effective);
    line.effective_date = date.value_or(kUnreadDate);
    std::string_view side = row.text(12).value_or("");
    if (side != "Debit" && side != "Credit") bad_value(place, "side", side);
    line.debit_credit = side == "Credit" ? DebitCredit::Credit : DebitCredit::Debit;
    return true;
  };
  TRY(reads.visit_rows(kBookingLines, {company_id, journal_id, std::int64_t{fiscal_year}, lowest, highest}, visit));
  put_in_file_order(bookings);
  return bookings;
}

}  // namespace

Result<void> visit_export_bookings(storage::DbTransaction& reads, std::string_view company_id,
                                   std::string_view journal_id, std::int32_t fiscal_year, ExportProblems& unreadable,
                                   const ExportBookingVisitor& visit) {
  std::int64_t from = std::numeric_limits<std::int64_t>::max();
  while (true) {
    auto numbers =
        TRY(reads.fetch_all(kSliceNumbers, {company_id, journal_id, std::int64_t{fiscal_year}, from, kSliceBookings}));
    if (numbers.empty()) return {};
    const std::int64_t highest = TRY(numbers.front().int64("id"));
    const std::int64_t lowest = TRY(numbers.back().int64("id"));
    for (const XafExportTransaction& booking :
         TRY(read_slice(reads, company_id, journal_id, fiscal_year, lowest, highest, unreadable))) {
      TRY(visit(booking));
    }
    if (numbers.size() < static_cast<std::size_t>(kSliceBookings)) return {};
    if (lowest == std::numeric_limits<std::int64_t>::min()) return {};
    from = lowest - 1;
  }
}

Result<std::vector<std::string>> load_journals_without_row(storage::DbTransaction& reads, std::string_view company_id,
                                                           std::int32_t fiscal_year) {
  std::set<std::string> journals;
  for (const storage::Row& row :
       TRY(reads.fetch_all(kBookingsWithoutJournal, {company_id, std::int64_t{fiscal_year}}))) {
    journals.insert(TRY(row.text("journal_id")));
  }
  return std::vector<std::string>(journals.begin(), journals.end());
}

std::string export_company_name(storage::Pool& pool, std::string_view company_id) {
  return storage::company_name_or_id(pool, company_id).value_or(std::string(company_id));
}

}  // namespace mendavor::xaf
