// The bulk booking writer: two statements prepared once, texts bound without copies.
#include "ledger/booking_bulk_writer.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/constraint_error.h"
#include "storage/period_totals.h"

namespace mendavor::ledger {
namespace {

constexpr std::string_view kBookingSql =
    "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
    "currency, exchange_rate, reverses_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL)";
constexpr std::string_view kLineSql =
    "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, doc_ref, effective_date, "
    "description, amount, debit_credit, relation_id, invoice_ref, booking_date, base_amount) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// The date as format_date writes it ("YYYY-MM-DD"), in `out`; years outside 0..9999 go through
// format_date itself.
std::string_view date_text(const Date& date, char (&out)[16], std::string& spill) {
  int y = static_cast<int>(date.year());
  auto m = static_cast<unsigned>(date.month());
  auto d = static_cast<unsigned>(date.day());
  if (y < 0 || y > 9999) {
    spill = format_date(date);
    return spill;
  }
  out[0] = static_cast<char>('0' + y / 1000);
  out[1] = static_cast<char>('0' + y / 100 % 10);
  out[2] = static_cast<char>('0' + y / 10 % 10);
  out[3] = static_cast<char>('0' + y % 10);
  out[4] = '-';
  out[5] = static_cast<char>('0' + m / 10 % 10);
  out[6] = static_cast<char>('0' + m % 10);
  out[7] = '-';
  out[8] = static_cast<char>('0' + d / 10 % 10);
  out[9] = static_cast<char>('0' + d % 10);
  return std::string_view(out, 10);
}

int bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
  // A view of nothing may carry no pointer, which SQLite would bind as NULL.
  return sqlite3_bind_text64(statement, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                             SQLITE_UTF8);
}

int bind_text(sqlite3_stmt* statement, int index, const std::optional<std::string_view>& text) {
  return text ? bind_text(statement, index, *text) : sqlite3_bind_null(statement, index);
}

// A decimal's text, held by the pending row until it is written (the caller's value may be gone).
struct DecimalText {
  char text[Decimal::kMaxTextLength + 1];
  std::size_t size = 0;
  bool present = false;

  void set(const Decimal* value) {
    present = value != nullptr;
    if (present) size = static_cast<std::size_t>(value->to_chars(text) - text);
  }
  std::optional<std::string_view> view() const {
    return present ? std::optional<std::string_view>(std::string_view(text, size)) : std::nullopt;
  }
};

// Rows of one statement that inserts several: the bookings' and lines' statements repeated, so that
// SQLite opens the tables' and indexes' cursors once per batch instead of once per row (128 rows
// of lines bind 1,664 values, far below SQLite's limit of 32,766).
constexpr int kBatchRows = 128;
// Rows wait until this many lines are pending (or finish()), then go table by table: all their
// bookings, then all their lines. Writing the two tables in turn every few rows took SQLite 1.2
// to 1.8 times as long in a measured import; the pending rows are small (views and short texts).
constexpr std::size_t kFlushLines = 4096;
constexpr int kBookingColumns = 9;
constexpr int kLineColumns = 13;

std::string batch_sql(std::string_view single, int columns) {
  std::string sql(single.substr(0, single.find("VALUES") + 7));
  for (int row = 0; row < kBatchRows; ++row) {
    sql += row == 0 ? "(" : ", (";
    for (int c = 1; c <= columns; ++c) sql += fmt::format("{}?{}", c == 1 ? "" : ", ", row * columns + c);
    sql += columns == kBookingColumns ? ", NULL)" : ")";
  }
  return sql;
}

}  // namespace

struct BookingBulkWriter::Statements {
  struct PendingBooking {
    Booking row;
    char date[16];
    std::string spill;
    DecimalText rate;
  };
  struct PendingLine {
    std::string_view company_id;
    std::int64_t booking_id;
    Line row;
    char date[16];
    std::string spill;
    char amount[Decimal::kMaxTextLength + 1];
    std::size_t amount_size;
    DecimalText base_amount;
    std::optional<Booking> booking;  // known when the line follows its booking
    char booking_date_text[16];
    std::string booking_spill;
  };

  sqlite3* db = nullptr;
  sqlite3_stmt* booking = nullptr;
  sqlite3_stmt* line = nullptr;
  sqlite3_stmt* booking_batch = nullptr;
  sqlite3_stmt* line_batch = nullptr;
  std::vector<PendingBooking> bookings;
  std::vector<PendingLine> lines;
  std::optional<Booking> last_booking;  // the latest booking(), whose lines usually follow it
  storage::DbTransaction* transaction = nullptr;
  std::optional<storage::PeriodTotalsBatch> totals;
  ~Statements() {
    sqlite3_finalize(booking);
    sqlite3_finalize(line);
    sqlite3_finalize(booking_batch);
    sqlite3_finalize(line_batch);
  }

  static bool bind_booking(sqlite3_stmt* s, int at, PendingBooking& p) {
    const Booking& row = p.row;
    return bind_text(s, at + 1, row.company_id) == SQLITE_OK && sqlite3_bind_int64(s, at + 2, row.id) == SQLITE_OK &&
           bind_text(s, at + 3, row.journal_id) == SQLITE_OK && bind_text(s, at + 4, row.description) == SQLITE_OK &&
           sqlite3_bind_int64(s, at + 5, row.period_number) == SQLITE_OK &&
           sqlite3_bind_int64(s, at + 6, row.fiscal_year) == SQLITE_OK &&
           bind_text(s, at + 7, date_text(row.date, p.date, p.spill)) == SQLITE_OK &&
           bind_text(s, at + 8, row.currency.value_or(kBaseCurrency)) == SQLITE_OK &&
           bind_text(s, at + 9, p.rate.view()) == SQLITE_OK;
  }

  static bool bind_line(sqlite3_stmt* s, int at, PendingLine& p) {
    const Line& row = p.row;
    return bind_text(s, at + 1, p.company_id) == SQLITE_OK &&
           sqlite3_bind_int64(s, at + 2, p.booking_id) == SQLITE_OK &&
           sqlite3_bind_int64(s, at + 3, row.line_nr) == SQLITE_OK &&
           bind_text(s, at + 4, row.account_id) == SQLITE_OK && bind_text(s, at + 5, row.doc_ref) == SQLITE_OK &&
           bind_text(s, at + 6, date_text(row.effective_date, p.date, p.spill)) == SQLITE_OK &&
           bind_text(s, at + 7, row.description) == SQLITE_OK &&
           bind_text(s, at + 8, std::string_view(p.amount, p.amount_size)) == SQLITE_OK &&
           bind_text(s, at + 9, to_string(row.debit_credit)) == SQLITE_OK &&
           bind_text(s, at + 10, row.relation_id) == SQLITE_OK && bind_text(s, at + 11, row.invoice_ref) == SQLITE_OK &&
           (p.booking ? bind_text(s, at + 12, date_text(p.booking->date, p.booking_date_text, p.booking_spill))
                      : sqlite3_bind_null(s, at + 12)) == SQLITE_OK &&
           bind_text(s, at + 13, p.base_amount.view()) == SQLITE_OK;
  }

  // Every pending row in batches, the rest one by one: the bookings first, which their lines
  // point at.
  template <class Pending, class Bind>
  Result<void> write(std::vector<Pending>& pending, sqlite3_stmt* batch, sqlite3_stmt* single, int columns, Bind bind) {
    std::size_t done = 0;
    for (; pending.size() - done >= kBatchRows; done += kBatchRows) {
      bool bound = true;
      for (int k = 0; k < kBatchRows && bound; ++k) bound = bind(batch, k * columns, pending[done + k]);
      TRY(run(batch, bound));
    }
    for (; done < pending.size(); ++done) TRY(run(single, bind(single, 0, pending[done])));
    pending.clear();
    return {};
  }

  // The companies of the pending rows, each once.
  std::vector<std::string_view> pending_companies() const {
    std::vector<std::string_view> companies;
    auto note = [&](std::string_view company) {
      if (std::ranges::find(companies, company) == companies.end()) companies.push_back(company);
    };
    for (const PendingBooking& b : bookings) note(b.row.company_id);
    for (const PendingLine& l : lines) note(l.company_id);
    return companies;
  }

  // A line's company, booking and number.
  struct LineKey {
    std::string_view company_id;
    std::int64_t booking_id;
    std::int64_t line_nr;
  };

  // The pending bookings counted and the pending lines whose booking the writer holds added to
  // the period totals, in memory; the keys of the other lines, to be added from the books once
  // written.
  std::vector<LineKey> add_pending_rows_to_totals() {
    std::vector<LineKey> from_books;
    for (const PendingBooking& b : bookings) totals->add_booking(b.row.company_id);
    for (const PendingLine& l : lines) {
      if (!l.booking) {
        from_books.push_back({l.company_id, l.booking_id, l.row.line_nr});
        continue;
      }
      // The totals count a line's base amount where it has one, as the reports do.
      totals->add(l.company_id, l.booking->fiscal_year, l.booking->period_number, l.booking->journal_id,
                  l.row.account_id, to_string(l.row.debit_credit),
                  l.base_amount.view().value_or(std::string_view(l.amount, l.amount_size)));
    }
    return from_books;
  }

  // The rows go with their companies' line triggers standing aside: the lines are added to the
  // period totals here, one upsert per total instead of a trigger program per line (a million
  // lines in an audit-file import).
  Result<void> flush() {
    const std::vector<std::string_view> companies = pending_companies();
    for (std::string_view company : companies) TRY(storage::defer_line_totals(*transaction, company));
    const std::vector<LineKey> from_books = add_pending_rows_to_totals();
    TRY(write(bookings, booking_batch, booking, kBookingColumns, bind_booking));
    TRY(write(lines, line_batch, line, kLineColumns, bind_line));
    TRY(totals->write());
    for (const LineKey& l : from_books) TRY(totals->add_line_from_books(l.company_id, l.booking_id, l.line_nr));
    for (std::string_view company : companies) TRY(storage::resume_line_totals(*transaction, company));
    return {};
  }

  DomainError error() const {
    const int code = sqlite3_extended_errcode(db);
    if (auto refused = storage::constraint_error(code, sqlite3_errmsg(db))) return std::move(*refused);
    return DomainError::storage(fmt::format("error returned from database: (code: {}) {}", code, sqlite3_errmsg(db)));
  }

  // Steps a bound statement once; its bindings are cleared whatever the outcome.
  Result<void> run(sqlite3_stmt* statement, bool bound) {
    int rc = bound ? sqlite3_step(statement) : SQLITE_MISUSE;
    Result<void> result;
    if (rc != SQLITE_DONE) result = fail(error());
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
  }
};

BookingBulkWriter::BookingBulkWriter(std::unique_ptr<Statements> statements) : statements_(std::move(statements)) {}
BookingBulkWriter::BookingBulkWriter(BookingBulkWriter&&) noexcept = default;
BookingBulkWriter::~BookingBulkWriter() = default;

Result<BookingBulkWriter> BookingBulkWriter::open(storage::DbTransaction& db) {
  auto statements = std::make_unique<Statements>();
  statements->db = db.with_connection([](storage::Connection& c) { return c.handle(); });
  for (auto [sql, out] : {std::pair{kBookingSql, &statements->booking}, std::pair{kLineSql, &statements->line}}) {
    if (sqlite3_prepare_v3(statements->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, out,
                           nullptr) != SQLITE_OK) {
      return fail(statements->error());
    }
  }
  for (auto [sql, out] : {std::pair{batch_sql(kBookingSql, kBookingColumns), &statements->booking_batch},
                          std::pair{batch_sql(kLineSql, kLineColumns), &statements->line_batch}}) {
    if (sqlite3_prepare_v3(statements->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, out,
                           nullptr) != SQLITE_OK) {
      return fail(statements->error());
    }
  }
  statements->transaction = &db;
  statements->totals.emplace(db);
  statements->bookings.reserve(kFlushLines / 2);
  statements->lines.reserve(kFlushLines);
  return BookingBulkWriter(std::move(statements));
}

Result<void> BookingBulkWriter::booking(const Booking& row) {
  auto& pending = statements_->bookings.emplace_back();
  pending.row = row;
  pending.rate.set(row.exchange_rate);
  statements_->last_booking = row;
  return {};
}

Result<void> BookingBulkWriter::line(std::string_view company_id, std::int64_t booking_id, const Line& row) {
  auto& pending = statements_->lines.emplace_back();
  pending.company_id = company_id;
  pending.booking_id = booking_id;
  pending.row = row;
  // A line of another booking than the latest gets its booking's date from the database.
  const auto& last = statements_->last_booking;
  if (last && last->id == booking_id && last->company_id == company_id) pending.booking = last;
  pending.amount_size = static_cast<std::size_t>(row.amount->to_chars(pending.amount) - pending.amount);
  pending.base_amount.set(row.base_amount);
  if (statements_->lines.size() >= kFlushLines) return statements_->flush();
  return {};
}

Result<void> BookingBulkWriter::finish() {
  return statements_->flush();
}

}  // namespace mendavor::ledger
