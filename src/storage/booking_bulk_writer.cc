// The bulk booking writer: two statements prepared once, texts bound without copies.
#include "storage/booking_bulk_writer.h"

#include <sqlite3.h>

#include <fmt/format.h>

namespace mendavor::storage {
namespace {

constexpr std::string_view kBookingSql =
    "INSERT INTO transactions (company_id, id, journal_id, description, period_number, fiscal_year, date, "
    "currency, exchange_rate, reverses_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, NULL)";
constexpr std::string_view kLineSql =
    "INSERT INTO transaction_lines (company_id, transaction_id, line_nr, account_id, doc_ref, effective_date, "
    "description, amount, debit_credit, relation_id, invoice_ref, base_amount) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, NULL)";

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

}  // namespace

struct BookingBulkWriter::Statements {
  sqlite3* db = nullptr;
  sqlite3_stmt* booking = nullptr;
  sqlite3_stmt* line = nullptr;
  ~Statements() {
    sqlite3_finalize(booking);
    sqlite3_finalize(line);
  }

  DomainError error() const {
    return DomainError::storage(
        fmt::format("error returned from database: (code: {}) {}", sqlite3_extended_errcode(db), sqlite3_errmsg(db)));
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

Result<BookingBulkWriter> BookingBulkWriter::open(DbTransaction& db) {
  auto statements = std::make_unique<Statements>();
  statements->db = db.with_connection([](Connection& c) { return c.handle(); });
  for (auto [sql, out] : {std::pair{kBookingSql, &statements->booking}, std::pair{kLineSql, &statements->line}}) {
    if (sqlite3_prepare_v3(statements->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, out,
                           nullptr) != SQLITE_OK) {
      return fail(statements->error());
    }
  }
  return BookingBulkWriter(std::move(statements));
}

Result<void> BookingBulkWriter::booking(const Booking& row) {
  sqlite3_stmt* s = statements_->booking;
  char date[16];
  std::string spill;
  bool bound = bind_text(s, 1, row.company_id) == SQLITE_OK && sqlite3_bind_int64(s, 2, row.id) == SQLITE_OK &&
               bind_text(s, 3, row.journal_id) == SQLITE_OK && bind_text(s, 4, row.description) == SQLITE_OK &&
               sqlite3_bind_int64(s, 5, row.period_number) == SQLITE_OK &&
               sqlite3_bind_int64(s, 6, row.fiscal_year) == SQLITE_OK &&
               bind_text(s, 7, date_text(row.date, date, spill)) == SQLITE_OK &&
               bind_text(s, 8, kBaseCurrency) == SQLITE_OK;
  return statements_->run(s, bound);
}

Result<void> BookingBulkWriter::line(std::string_view company_id, std::int64_t booking_id, const Line& row) {
  sqlite3_stmt* s = statements_->line;
  char date[16];
  std::string spill;
  char amount[Decimal::kMaxTextLength + 1];
  std::string_view amount_text(amount, static_cast<std::size_t>(row.amount->to_chars(amount) - amount));
  bool bound = bind_text(s, 1, company_id) == SQLITE_OK && sqlite3_bind_int64(s, 2, booking_id) == SQLITE_OK &&
               sqlite3_bind_int64(s, 3, row.line_nr) == SQLITE_OK && bind_text(s, 4, row.account_id) == SQLITE_OK &&
               bind_text(s, 5, row.doc_ref) == SQLITE_OK &&
               bind_text(s, 6, date_text(row.effective_date, date, spill)) == SQLITE_OK &&
               bind_text(s, 7, row.description) == SQLITE_OK && bind_text(s, 8, amount_text) == SQLITE_OK &&
               bind_text(s, 9, to_string(row.debit_credit)) == SQLITE_OK &&
               bind_text(s, 10, row.relation_id) == SQLITE_OK && bind_text(s, 11, row.invoice_ref) == SQLITE_OK;
  return statements_->run(s, bound);
}

}  // namespace mendavor::storage
