// One SQLite connection: open with the connection settings, cached prepared statements, the
// statement runner that copies rows out, and the visit_rows() aggregate that hands rows to a
// visitor instead.
#include "storage/connection.h"

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/log.h"
#include "storage/constraint_error.h"
#include "storage/decimal_sum.h"

namespace mendavor::storage {
namespace {

constexpr std::string_view kLogTarget = "mendavor::storage";
constexpr auto kSlowStatement = std::chrono::seconds(1);

struct CachedStatement {
  sqlite3_stmt* statement;
  std::shared_ptr<const std::vector<std::string>> names;
};

// Resets a statement after use so it holds no read lock and no bound values.
struct ResetGuard {
  sqlite3_stmt* statement;
  ~ResetGuard() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

int bind(sqlite3_stmt* statement, int index, const Param& param) {
  // The view outlives the statement's steps: ResetGuard clears the bindings before run returns.
  if (const auto& view = param.view()) {
    // An empty view may have no data pointer, which SQLite would bind as NULL.
    const char* bytes = view->data() != nullptr ? view->data() : "";
    return sqlite3_bind_text64(statement, index, bytes, view->size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  const SqlValue& value = param.value();
  switch (value.index()) {
    case 0: return sqlite3_bind_null(statement, index);
    case 1: return sqlite3_bind_int64(statement, index, std::get<std::int64_t>(value));
    case 2: return sqlite3_bind_double(statement, index, std::get<double>(value));
    case 3: {
      const auto& s = std::get<std::string>(value);
      return sqlite3_bind_text64(statement, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
      const auto& b = std::get<Blob>(value).bytes;
      // An empty vector may have no data pointer, which SQLite would bind as NULL.
      if (b.empty()) return sqlite3_bind_zeroblob(statement, index, 0);
      return sqlite3_bind_blob64(statement, index, b.data(), b.size(), SQLITE_TRANSIENT);
    }
  }
}

SqlValue column_value(sqlite3_stmt* statement, int i) {
  switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER: return std::int64_t{sqlite3_column_int64(statement, i)};
    case SQLITE_FLOAT: return sqlite3_column_double(statement, i);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, i));
      Blob blob;
      blob.bytes.assign(data, data + sqlite3_column_bytes(statement, i));
      return blob;
    }
    default: return std::monostate{};
  }
}

// When a connection of this process last waited for a lock (steady clock, nanoseconds).
std::atomic<std::int64_t> last_lock_wait_ns{0};

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for a lock held by another connection in short steps, up to the busy time-out. SQLite's
// own handler sleeps in steps of up to 100 ms, so under contention between our own writers a
// waiting connection often sleeps long after the lock was released.
int wait_for_lock(void* timeout_ms, int attempt) {
  using namespace std::chrono;
  static constexpr int kFastAttempts = 50;     // 0.2 ms each: 10 ms
  static constexpr int kMediumAttempts = 250;  // then 1 ms each: 200 ms more
  const int limit_ms = *static_cast<const int*>(timeout_ms);
  microseconds step = attempt < kFastAttempts ? microseconds(200) : attempt < kMediumAttempts ? 1ms : 5ms;
  double waited_ms = attempt < kFastAttempts ? attempt * 0.2
                     : attempt < kMediumAttempts
                         ? kFastAttempts * 0.2 + (attempt - kFastAttempts)
                         : kFastAttempts * 0.2 + (kMediumAttempts - kFastAttempts) + (attempt - kMediumAttempts) * 5.0;
  if (waited_ms >= limit_ms) return 0;
  last_lock_wait_ns.store(steady_now_ns(), std::memory_order_relaxed);
  std::this_thread::sleep_for(step);
  return 1;
}

}  // namespace

// Prepared statements by SQL text, least recently used evicted first.
class Connection::StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  ~StatementCache() {
    for (auto& [sql, statement] : order_) sqlite3_finalize(statement.statement);
  }

  CachedStatement* find(std::string_view sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }

  CachedStatement* insert(std::string sql, CachedStatement statement) {
    if (capacity_ == 0) capacity_ = 1;
    while (order_.size() >= capacity_) {
      auto& last = order_.back();
      sqlite3_finalize(last.second.statement);
      index_.erase(std::string_view(last.first));
      order_.pop_back();
    }
    order_.emplace_front(std::move(sql), statement);
    index_.emplace(std::string_view(order_.front().first), order_.begin());
    return &order_.front().second;
  }

 private:
  using Entry = std::pair<std::string, CachedStatement>;
  std::size_t capacity_;
  std::list<Entry> order_;  // front = most recently used; the key strings live here
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

Connection::Connection(sqlite3* db, std::size_t cache_size)
    : db_(db), cache_(std::make_unique<StatementCache>(cache_size)), opened_at_(std::chrono::steady_clock::now()) {}

Connection::~Connection() {
  cache_.reset();  // statements are finalized before the connection closes
  sqlite3_close_v2(db_);
}

// No allocation statistics: nothing here reads them (no heap limit, no memory figures), and
// keeping them takes a global mutex on every allocation SQLite makes.
void configure_sqlite() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Result<std::unique_ptr<Connection>> Connection::open(const ConnectionOptions& options) {
  configure_sqlite();
  sqlite3* db = nullptr;
  int flags = options.open_flags != 0 ? options.open_flags : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  flags |= SQLITE_OPEN_NOMUTEX;  // one borrower at a time, guaranteed by the pool
  if (options.memory) flags |= SQLITE_OPEN_MEMORY;
  int rc = sqlite3_open_v2(options.path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(DomainError::storage(fmt::format("error returned from database: (code: {}) {}", rc, message)));
  }
  sqlite3_extended_result_codes(db, 1);
  std::unique_ptr<Connection> connection(new Connection(db, options.statement_cache_size));
  connection->busy_timeout_ms_ = options.busy_timeout_ms;
  sqlite3_busy_handler(db, wait_for_lock, &connection->busy_timeout_ms_);
  // Direct only: no view, trigger or schema expression can reach the visitor.
  if (sqlite3_create_function_v2(
          db, "visit_rows", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &connection->visit_, nullptr, visit_step,
          [](sqlite3_context* context) { sqlite3_result_null(context); }, nullptr) != SQLITE_OK) {
    return fail(connection->error({}));
  }
  // Exact sums of amount texts for the statements that add amounts in SQL (custom reports).
  if (register_decimal_sum(db) != SQLITE_OK) return fail(connection->error({}));
  // temp_store: the small temporary B-trees of DISTINCT and ORDER BY stay in memory instead of a
  // file created and unlinked for each such query.
  TRY(connection->execute_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY; "));
  return connection;
}

namespace {

// SQLite's primary code in the text of a Storage error ("(code: N)"), or nullopt.
std::optional<int> primary_code(const DomainError& error) {
  if (!error.is(DomainError::Kind::Storage)) return std::nullopt;
  constexpr std::string_view kCode = "(code: ";
  const std::string& text = error.text();
  auto at = text.find(kCode);
  if (at == std::string::npos) return std::nullopt;
  int code = 0;
  const char* first = text.data() + at + kCode.size();
  if (std::from_chars(first, text.data() + text.size(), code).ec != std::errc()) return std::nullopt;
  return code & 0xff;  // the primary code of an extended one
}

}  // namespace

StorageFault storage_fault(const DomainError& error) {
  if (!error.is(DomainError::Kind::Storage)) return StorageFault::other;
  if (error.text() == kDatabaseFileGone) return StorageFault::file_gone;
  if (error.text().starts_with(kPoolTimedOut)) return StorageFault::busy;  // every connection stayed busy
  if (error.text() == kHandlerOutOfMemory) return StorageFault::out_of_memory;
  switch (primary_code(error).value_or(SQLITE_OK)) {
    case SQLITE_FULL: return StorageFault::disk_full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StorageFault::busy;
    case SQLITE_NOMEM: return StorageFault::out_of_memory;
    default: return StorageFault::other;
  }
}

bool is_refused_value(const DomainError& error) {
  auto code = primary_code(error);
  if (!code) return false;
  switch (*code) {
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE: return true;
    default: return false;
  }
}

DomainError Connection::error(std::string_view what) const {
  int code = sqlite3_extended_errcode(db_);
  std::string_view text = what.empty() ? std::string_view(sqlite3_errmsg(db_)) : what;
  if (auto refused = constraint_error(code, text)) return std::move(*refused);
  return DomainError::storage(fmt::format("error returned from database: (code: {}) {}", code, text));
}

Result<sqlite3_stmt*> Connection::prepare(std::string_view sql) {
  if (auto* cached = cache_->find(sql)) return cached->statement;
  sqlite3_stmt* statement = nullptr;
  int rc =
      sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) return fail(error({}));
  if (statement == nullptr) return fail(DomainError::storage("error returned from database: empty statement"));
  auto names = std::make_shared<std::vector<std::string>>();
  int count = sqlite3_column_count(statement);
  names->reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) names->emplace_back(sqlite3_column_name(statement, i));
  return cache_->insert(std::string(sql), CachedStatement{statement, std::move(names)})->statement;
}

template <class OnRow>
Result<std::int64_t> Connection::run(std::string_view sql, const Params& params, OnRow&& on_row) {
  auto started = std::chrono::steady_clock::now();
  if (log::enabled(log::Level::debug, kLogTarget)) log::at(log::Level::debug, kLogTarget, "{}", sql);

  sqlite3_stmt* statement = TRY(prepare(sql));
  ResetGuard guard{statement};
  int expected = sqlite3_bind_parameter_count(statement);
  if (static_cast<int>(params.size()) < expected) {
    return fail(DomainError::storage(
        fmt::format("error returned from database: statement expects {} parameters, got {}", expected, params.size())));
  }
  for (int i = 0; i < expected; ++i) {
    if (bind(statement, i + 1, params[static_cast<std::size_t>(i)]) != SQLITE_OK) return fail(error({}));
  }
  const auto* names = cache_->find(sql);
  int columns = sqlite3_column_count(statement);
  for (;;) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(error({}));
    std::vector<SqlValue> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) values.push_back(column_value(statement, i));
    if (!on_row(Row(names->names, std::move(values)))) break;
  }
  auto elapsed = std::chrono::steady_clock::now() - started;
  if (elapsed > kSlowStatement) {
    log::at(log::Level::warn, kLogTarget, "slow statement: execution time exceeded alert threshold ({} ms): {}",
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), sql);
  }
  return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

Result<std::int64_t> Connection::execute(std::string_view sql, const Params& params) {
  return run(sql, params, [](Row&&) { return true; });
}

Result<std::vector<Row>> Connection::fetch_all(std::string_view sql, const Params& params) {
  std::vector<Row> rows;
  TRY(run(sql, params, [&](Row&& row) {
    rows.push_back(std::move(row));
    return true;
  }));
  return rows;
}

Result<std::optional<Row>> Connection::fetch_optional(std::string_view sql, const Params& params) {
  std::optional<Row> first;
  TRY(run(sql, params, [&](Row&& row) {
    first.emplace(std::move(row));
    return false;
  }));
  return first;
}

void Connection::visit_step(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* visit = static_cast<ActiveVisit*>(sqlite3_user_data(context));
  if (visit->visitor == nullptr || visit->stopped) {
    sqlite3_result_error(context, "visit_rows() runs only under Connection::visit_rows", -1);
    return;
  }
  try {
    if ((*visit->visitor)(RowView(values, count))) return;
    visit->stopped = true;
    sqlite3_result_error(context, "visit_rows() stopped by its visitor", -1);
  } catch (const std::exception& e) {  // nothing may unwind through SQLite's frames
    sqlite3_result_error(context, e.what(), -1);
  } catch (...) {
    sqlite3_result_error(context, "visit_rows(): the visitor failed", -1);
  }
}

Result<void> Connection::visit_rows(std::string_view sql, const Params& params, const RowVisitor& visit) {
  visit_ = ActiveVisit{&visit, false};
  auto ran = run(sql, params, [](Row&&) { return true; });
  const bool stopped = visit_.stopped;
  visit_ = ActiveVisit{};
  if (!ran && !stopped) return fail(std::move(ran).error());
  return {};
}

std::optional<std::string_view> RowView::text(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values_[index]));
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(values_[index])));
}

std::int64_t RowView::int64(int index) const {
  return sqlite3_value_int64(values_[index]);
}

Result<void> Connection::execute_batch(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string what = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return fail(error(what));
  }
  return {};
}

Result<std::int64_t> Connection::copy_rows_to(Connection& into, std::string_view select, const Params& params,
                                              std::string_view insert, const std::function<Result<void>()>& after_row) {
  sqlite3_stmt* reading = TRY(prepare(select));
  ResetGuard read_guard{reading};
  const int expected = sqlite3_bind_parameter_count(reading);
  if (static_cast<int>(params.size()) < expected) {
    return fail(DomainError::storage(
        fmt::format("error returned from database: statement expects {} parameters, got {}", expected, params.size())));
  }
  for (int i = 0; i < expected; ++i) {
    if (bind(reading, i + 1, params[static_cast<std::size_t>(i)]) != SQLITE_OK) return fail(error({}));
  }
  sqlite3_stmt* writing = TRY(into.prepare(insert));
  const int columns = sqlite3_column_count(reading);
  std::int64_t copied = 0;
  for (;;) {
    const int rc = sqlite3_step(reading);
    if (rc == SQLITE_DONE) return copied;
    if (rc != SQLITE_ROW) return fail(error({}));
    {
      ResetGuard write_guard{writing};
      for (int i = 0; i < columns; ++i) {
        // The reading statement's value, bound as it is: an unprotected value may be bound.
        if (sqlite3_bind_value(writing, i + 1, sqlite3_column_value(reading, i)) != SQLITE_OK)
          return fail(into.error({}));
      }
      if (sqlite3_step(writing) != SQLITE_DONE) return fail(into.error({}));
    }
    ++copied;
    TRY(after_row());
  }
}

void let_waiting_writers_in(std::chrono::milliseconds at_most) {
  // A waiting connection tries again at least every 5 ms (wait_for_lock).
  constexpr std::int64_t kWaitingWithinNs = 6'000'000;
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (steady_now_ns() - last_lock_wait_ns.load(std::memory_order_relaxed) < kWaitingWithinNs &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::int64_t Connection::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_);
}

bool Connection::in_autocommit() const {
  return sqlite3_get_autocommit(db_) != 0;
}

}  // namespace mendavor::storage
