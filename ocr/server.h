// The service's routes: health, version, and the OCR routes with the lazily loaded engine.
// Transport-free: the HTTP transport hands each request here and writes the answer back.
#pragma once

#include "config.h"
#include "engine.h"
#include "http_types.h"
#include "memory_budget.h"
#include "multipart.h"
#include "receipt.h"
#include "worker_pool.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pirvo {

struct ServiceError {
  uint16_t status;
  std::string error_key;
  std::string message;
};

// {"error_key":..,"message":..} with the error's status.
Response service_error_response(const ServiceError& error);

// The status and key of a core error kind; the message is its display text.
ServiceError ocr_error_status(const OcrCoreError& error);

// The bytes of the first part named "image", or the bad-request error of a missing, empty or
// broken upload.
std::expected<std::string, ServiceError> read_image_upload(MultipartReader& reader);

// One accepted image of a batch: its file name (as sent, else "upload_<n>.bin") and its bytes
// (never empty).
struct BatchUpload {
  std::string filename;
  std::string bytes;
};

// The answer for one batch image: `text` and `parsed`, or `error_key` and `error`.
struct BatchItem {
  std::string filename;
  std::optional<std::string> text;
  std::optional<ParsedReceipt> parsed;
  std::optional<std::string> error_key;
  std::optional<std::string> error;
};

// How one image is read: the recognised output, or the error its answer (or batch item) carries.
using ImageReader = std::function<std::expected<OcrOutput, ServiceError>(std::string_view image)>;

// Reads the uploads one after another and parses each text as a receipt; a failed image gets the
// key and message of its error, and an image whose estimated memory exceeds `memory_budget_bytes`
// gets the too-large error without being read. Releases each upload's bytes once its item is made.
std::vector<BatchItem> run_batch_job(const ImageReader& read, std::vector<BatchUpload> uploads,
                                     uint64_t memory_budget_bytes = UINT64_MAX);

// The refusals of the memory budget (503): an image larger than the whole budget, and no room
// within the wait.
ServiceError too_large_error(uint64_t estimated_bytes, uint64_t budget_bytes);
ServiceError busy_error(std::chrono::milliseconds waited);

// The router with its state: every route of the service. handle() is thread-safe; recognition runs
// in the OCR worker processes, started on the first OCR request and ended by the destructor.
class OcrServiceApp {
 public:
  OcrServiceApp(ServiceState state, uint64_t max_upload_bytes);
  ~OcrServiceApp();
  OcrServiceApp(const OcrServiceApp&) = delete;
  OcrServiceApp& operator=(const OcrServiceApp&) = delete;

  Response handle(Request& request);
  uint64_t max_upload_bytes() const { return max_upload_bytes_; }

  // The OCR workers: the cell's, or started on first use (one start at a time; a start that fails
  // to load the engine is retried by the next request).
  std::expected<std::shared_ptr<WorkerPool>, OcrCoreError> get_ocr_engine();

 private:
  // Room in the memory budget for recognising images of this estimated size.
  std::expected<MemoryBudget::Reservation, ServiceError> reserve_memory(uint64_t estimated_bytes);
  Response service_health() const;
  Response ocr_image(Request& request, bool receipt);
  Response ocr_batch(Request& request);

  ServiceState state_;
  const uint64_t max_upload_bytes_;
};

std::unique_ptr<OcrServiceApp> ocr_service_router(ServiceState state, uint64_t max_upload_bytes);

// The version answer's body (fixed bytes).
std::string service_version_body();

}  // namespace pirvo
