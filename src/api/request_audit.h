// The request audit layer: the innermost layer of the API, just inside the authentication gate.
// After a 2xx answer to a POST, PUT or DELETE under "/api/v1/" (outside "/api/v1/auth" and
// "/api/v1/audit", plain byte prefixes) it queues one `audit_log` row and returns the answer
// without waiting for the write:
//
//   company      the company the handler acted on (noted by its company check, note_acted_company),
//                else the company the raw query names, else "default"
//   user_id      the principal's user (session or API key), "api-or-anon" for an anonymous caller
//   action       the method
//   entity_type  the third segment of the path, entity_id the fourth ("-" when there is none;
//                empty segments count, so "/api/v1/x/" gives an empty id)
//   details      method, blank, path, "?", the first 120 characters of the raw query
//
// The rows are written by one background thread per AuditWriter from a bounded queue (one writer
// per AppState, shared by its copies); the rows waiting when the thread wakes are written in one
// transaction, so a burst of changes costs one commit. The thread lingers a few milliseconds after
// the first row arrives, so that rows of concurrent requests share that commit. A full queue drops the row, and a
// failed insert is reported at warn level; neither ever touches the answer. Destroying the writer (the last copy of the
// state, at shutdown) writes what is still queued before it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/middleware.h"
#include "http/request.h"
#include "http/response.h"
#include "storage/audit_log.h"
#include "storage/pool.h"

namespace mendavor::api {

struct AppState;

// The company a handler acts on, attached to the request by its company check so that the audit
// row names that company even when it came from the body.
struct ActedCompany {
  std::string id;
};
void note_acted_company(http::Request& request, std::string_view company_id);

class AuditWriter {
 public:
  static constexpr std::size_t kDefaultCapacity = 1024;

  explicit AuditWriter(std::size_t capacity = kDefaultCapacity);
  AuditWriter(const AuditWriter&) = delete;
  AuditWriter& operator=(const AuditWriter&) = delete;
  // Writes every queued row, then stops the thread.
  ~AuditWriter();

  // Queues the row for `pool` (the job keeps the pool alive); starts the thread on first use.
  // False when the queue is full: the row is dropped and a warning logged. Never blocks on I/O.
  bool enqueue(std::shared_ptr<storage::Pool> pool, storage::RequestAuditRow row);

  // Waits until every row queued before the call has been written or has failed (tests and
  // orderly hand-overs).
  void flush();

  std::size_t capacity() const { return capacity_; }

 private:
  struct Job {
    std::shared_ptr<storage::Pool> pool;
    storage::RequestAuditRow row;
  };

  void run();
  struct Batch {
    std::shared_ptr<storage::Pool> pool;
    std::vector<storage::RequestAuditRow> rows;
  };
  // The rows at the front of the queue that share the first one's pool (at most kMaxBatch),
  // moved out of their jobs. REQUIRES: mutex_ held, queue_ not empty.
  Batch take_batch();
  static void write(const Batch& batch);

  static constexpr std::size_t kMaxBatch = 256;
  static constexpr std::chrono::milliseconds kLinger{20};

  // Constant after construction.
  const std::size_t capacity_;

  std::mutex mutex_;
  std::condition_variable wake_;  // the thread waits for work or stop
  std::condition_variable idle_;  // flush waits for an empty queue and no write in progress
  std::deque<Job> queue_;         // guarded by mutex_
  bool writing_ = false;          // guarded by mutex_
  bool stopping_ = false;         // guarded by mutex_
  bool hurry_ = false;            // guarded by mutex_; a flush waits: write without lingering
  std::thread thread_;            // started under mutex_ on the first enqueue
};

// A fresh writer (the default of AppState::audit_writer).
std::shared_ptr<AuditWriter> make_audit_writer();

// Whether a request with this method and path, answered with `status`, is recorded.
bool is_audited_request(std::string_view method, std::string_view path, int status);

// The row the layer records for `request`: the company from its ActedCompany (else its raw
// query), the user from its Principal. Exposed for tests.
storage::RequestAuditRow request_audit_row(const http::Request& request);

// Calls next(request) and returns its answer unchanged; never answers by itself.
http::Response audit_mutating_request(const AppState& state, http::Request& request, const Next& next);

}  // namespace mendavor::api
