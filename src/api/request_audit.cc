// The request audit layer and its background writer.
#include "api/request_audit.h"

#include <exception>

#include "api/app_state.h"
#include "api/principal.h"
#include "api/request_headers.h"
#include "core/log.h"

namespace mendavor::api {
namespace {

constexpr std::size_t kQueryCharsInDetails = 120;
constexpr std::string_view kNoUser = "api-or-anon";

bool is_changing_method(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "DELETE";
}

bool is_audited_path(std::string_view path) {
  return path.starts_with(kApiPrefix) && !path.starts_with("/api/v1/audit") && !path.starts_with("/api/v1/auth");
}

// The first `count` characters (UTF-8 code points) of `text`; a byte that is no UTF-8 lead or
// continuation counts as one character.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation of the character before
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace

void note_acted_company(http::Request& request, std::string_view company_id) {
  request.extensions.insert(ActedCompany{std::string(company_id)});
}

// ---------------------------------------------------------------- AuditWriter

AuditWriter::AuditWriter(std::size_t capacity) : capacity_(capacity) {}

AuditWriter::~AuditWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool AuditWriter::enqueue(std::shared_ptr<storage::Pool> pool, storage::RequestAuditRow row) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() < capacity_) {
      queue_.push_back(Job{std::move(pool), std::move(row)});
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      wake_.notify_one();
      return true;
    }
  }
  // The method and path only: the query may carry tokens that have no place in a log.
  log::warn("audit queue full ({} rows); entry dropped: {} {}", capacity_, row.action,
            row.details.substr(0, row.details.find('?')));
  return false;
}

void AuditWriter::flush() {
  std::unique_lock lock(mutex_);
  hurry_ = true;
  wake_.notify_all();
  idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void AuditWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything written
    wake_.wait_for(lock, kLinger, [this] { return stopping_ || hurry_ || queue_.size() >= kMaxBatch; });
    Batch batch = take_batch();
    writing_ = true;
    lock.unlock();  // the inserts run without the lock: enqueue never waits for the database
    write(batch);
    batch = Batch{};  // drop the pool handle before taking the lock again
    lock.lock();
    writing_ = false;
    if (queue_.empty()) {
      hurry_ = false;
      idle_.notify_all();
    }
  }
}

AuditWriter::Batch AuditWriter::take_batch() {
  Batch batch{queue_.front().pool, {}};
  while (!queue_.empty() && batch.rows.size() < kMaxBatch && queue_.front().pool == batch.pool) {
    batch.rows.push_back(std::move(queue_.front().row));
    queue_.pop_front();
  }
  return batch;
}

void AuditWriter::write(const Batch& batch) {
  auto report = [](const storage::RequestAuditRow& row, const DomainError& error) {
    log::warn("audit entry not written: {}; company={} entity={}/{}", error.message(), row.company_id, row.entity_type,
              row.entity_id);
  };
  try {
    if (auto written = insert_request_audits(*batch.pool, batch.rows, report); !written) {
      for (const storage::RequestAuditRow& row : batch.rows) report(row, written.error());
    }
  } catch (const std::exception& e) {
    log::warn("audit entries not written: {}", e.what());
  }
}

std::shared_ptr<AuditWriter> make_audit_writer() {
  return std::make_shared<AuditWriter>();
}

// ---------------------------------------------------------------- the layer

bool is_audited_request(std::string_view method, std::string_view path, int status) {
  return is_changing_method(method) && status >= 200 && status <= 299 && is_audited_path(path);
}

storage::RequestAuditRow request_audit_row(const http::Request& request) {
  storage::RequestAuditRow row;
  if (const ActedCompany* acted = request.extensions.get<ActedCompany>()) {
    row.company_id = acted->id;
  } else {
    row.company_id = std::string(requested_company(request.query));
  }
  const Principal& principal = principal_of(request);
  row.user_id = principal.has_user() ? principal.user_id : std::string(kNoUser);
  row.action = request.method;

  // Segments after the leading slashes: api, v1, the entity type, the entity id.
  std::string_view rest = request.path;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  std::size_t index = 0;
  bool has_id = false;
  for (std::size_t start = 0;; ++index) {
    std::size_t end = rest.find('/', start);
    std::string_view piece = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (index == 2) row.entity_type = std::string(piece);
    if (index == 3) {
      row.entity_id = std::string(piece);
      has_id = true;
      break;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!has_id) row.entity_id = "-";

  row.details.reserve(request.method.size() + request.path.size() + 2 + kQueryCharsInDetails);
  row.details.append(request.method).append(" ").append(request.path).append("?");
  row.details.append(first_chars(request.query, kQueryCharsInDetails));
  return row;
}

http::Response audit_mutating_request(const AppState& state, http::Request& request, const Next& next) {
  http::Response response = next(request);
  if (!state.audit_writer || !is_audited_request(request.method, request.path, response.status)) return response;
  state.audit_writer->enqueue(state.pool.pool_handle(), request_audit_row(request));
  return response;
}

}  // namespace mendavor::api
