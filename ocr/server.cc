// Route table and handlers of the OCR service.
#include "server.h"

#include "json_writer.h"
#include "log.h"
#include "ocr_options.h"
#include "receipt.h"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <thread>

namespace pirvo {

Response json_response(unsigned status, std::string body) {
  return Response{status, "application/json", std::move(body)};
}
Response text_response(unsigned status, std::string body) {
  return Response{status, "text/plain; charset=utf-8", std::move(body)};
}

Response service_error_response(const ServiceError& error) {
  JsonWriter out;
  out.begin_object().key("error_key").string(error.error_key).key("message").string(error.message).end_object();
  return json_response(error.status, out.take());
}

ServiceError ocr_error_status(const OcrCoreError& error) {
  switch (error.kind) {
    case OcrErrorKind::model_not_found: return {503, "pirvo.model_not_found", error.display()};
    case OcrErrorKind::model_load_failed: return {503, "pirvo.model_load_failed", error.display()};
    case OcrErrorKind::engine_init: return {503, "pirvo.engine_init", error.display()};
    case OcrErrorKind::image_decode: return {400, "pirvo.image_decode", error.display()};
    case OcrErrorKind::inference: return {500, "pirvo.inference", error.display()};
    case OcrErrorKind::invalid_input: return {400, "pirvo.invalid_input", error.display()};
  }
  return {500, "pirvo.internal", error.display()};
}

std::expected<std::string, ServiceError> read_image_upload(MultipartReader& reader) {
  for (;;) {
    auto part = reader.next_part();
    if (!part) return std::unexpected(ServiceError{400, "pirvo.bad_request", "multipart: " + part.error()});
    if (!*part) return std::unexpected(ServiceError{400, "pirvo.bad_request", "pirvo.missing_image_field"});
    if ((*part)->name != "image") continue;
    auto bytes = reader.read_part();
    if (!bytes) return std::unexpected(ServiceError{400, "pirvo.bad_request", "multipart-read: " + bytes.error()});
    if (bytes->empty()) return std::unexpected(ServiceError{400, "pirvo.bad_request", "pirvo.empty_image"});
    return std::move(*bytes);
  }
}

namespace {

constexpr uint64_t kMebibyte = 1024 * 1024;

uint64_t whole_mebibytes_up(uint64_t bytes) {
  return bytes / kMebibyte + (bytes % kMebibyte != 0 ? 1 : 0);
}

}  // namespace

ServiceError too_large_error(uint64_t estimated_bytes, uint64_t budget_bytes) {
  return {503, "pirvo.too_large",
          fmt::format("afbeelding te groot: de herkenning vraagt ongeveer {} MB, meer dan het geheugenbudget van {} MB",
                      whole_mebibytes_up(estimated_bytes), budget_bytes / kMebibyte)};
}

ServiceError busy_error(std::chrono::milliseconds waited) {
  return {503, "pirvo.busy",
          fmt::format("server bezet: binnen {} s kwam er geen geheugen vrij voor deze afbeelding; probeer het later "
                      "opnieuw",
                      std::chrono::duration_cast<std::chrono::seconds>(waited).count())};
}

std::string service_version_body() {
  // Built as a map: members in ascending key order, wherever the engine's name sorts.
  const std::map<std::string, std::string> members = {
      {"engine", std::string(kEngineName)},
      {std::string(kEngineName) + "_version", std::string(kServiceVersion)},
      {"service", "pirvo"},
      {"version", std::string(kServiceVersion)}};
  JsonWriter out;
  out.begin_object();
  for (const auto& [name, value] : members) out.key(name).string(value);
  out.end_object();
  return out.take();
}

OcrServiceApp::OcrServiceApp(ServiceState state, uint64_t max_upload_bytes)
    : state_(std::move(state)), max_upload_bytes_(max_upload_bytes) {}

OcrServiceApp::~OcrServiceApp() = default;

std::unique_ptr<OcrServiceApp> ocr_service_router(ServiceState state, uint64_t max_upload_bytes) {
  return std::make_unique<OcrServiceApp>(std::move(state), max_upload_bytes);
}

std::expected<std::shared_ptr<WorkerPool>, OcrCoreError> OcrServiceApp::get_ocr_engine() {
  EngineCell& cell = *state_.engine;
  if (cell.filled.load(std::memory_order_acquire)) return cell.workers;
  std::unique_lock permit(cell.permit);
  if (cell.filled.load(std::memory_order_acquire)) return cell.workers;
  log_at(kTargetServer, LogLevel::info, "first OCR-request: loading models lazily");
  // Up to a worker per job slot, each loading the engine itself: the first one serves, the others
  // start as the load needs them.
  auto started = WorkerPool::start(WorkerLaunch{state_.worker_program, state_.detection_model, state_.recognition_model,
                                                recognition_thread_count(), state_.job_timeout, state_.worker_idle});
  if (!started) return std::unexpected(started.error());
  log_at(kTargetServer, LogLevel::info, "OCR models loaded (lazy init)");
  cell.workers = std::move(*started);
  cell.filled.store(true, std::memory_order_release);
  return cell.workers;
}

std::expected<MemoryBudget::Reservation, ServiceError> OcrServiceApp::reserve_memory(uint64_t estimated_bytes) {
  MemoryBudget& budget = *state_.memory_budget;
  auto reservation = budget.reserve(estimated_bytes);
  if (reservation) return std::move(*reservation);
  if (reservation.error() == MemoryBudget::Refusal::larger_than_budget)
    return std::unexpected(too_large_error(estimated_bytes, budget.capacity()));
  return std::unexpected(busy_error(budget.max_wait()));
}

Response OcrServiceApp::service_health() const {
  auto uptime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - state_.started_at);
  JsonWriter out;
  out.begin_object()
      .key("models_loaded")
      .boolean(state_.engine->filled.load(std::memory_order_acquire))
      .key("service")
      .string("pirvo")
      .key("status")
      .string("ok")
      .key("uptime_seconds")
      .number(uptime.count())
      .key("version")
      .string(kServiceVersion)
      .end_object();
  return json_response(200, out.take());
}

namespace {

void write_lines(JsonWriter& out, const std::vector<RecognisedLine>& lines) {
  out.begin_array();
  for (const RecognisedLine& line : lines) {
    out.begin_object().key("text").string(line.text).key("bbox").begin_object();
    out.key("x").number(line.bbox.x).key("y").number(line.bbox.y);
    out.key("width").number(line.bbox.width).key("height").number(line.bbox.height);
    out.end_object().end_object();
  }
  out.end_array();
}

// Reads on a worker with the given steps. A worker that ends on the image is the job's abnormal
// end: the image gets the internal error, the service and the other workers go on.
ImageReader read_on_worker(WorkerPool& workers, const StepOptions& steps) {
  return [&workers, steps](std::string_view image) -> std::expected<OcrOutput, ServiceError> {
    auto answer = workers.run(steps, image);
    if (!answer) return std::unexpected(ServiceError{500, "pirvo.internal", "join: " + answer.error()});
    if (!*answer) return std::unexpected(ocr_error_status(answer->error()));
    return std::move(**answer);
  };
}

uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

Response OcrServiceApp::ocr_image(Request& request, bool receipt) {
  auto options = read_ocr_options(request.query);
  if (!options) return text_response(400, "Failed to deserialize query string: " + options.error());
  auto boundary = boundary_from_content_type(request.content_type);
  if (!boundary) return text_response(400, "Invalid `boundary` for `multipart/form-data` request");
  MultipartReader reader(*request.body, std::move(*boundary));
  auto image = read_image_upload(reader);
  if (!image) return service_error_response(image.error());

  StepOptions steps = resolve_ocr_options(std::move(*options));
  if (receipt && !steps.any()) steps = StepOptions{true, true, true, true, true};
  const auto start = std::chrono::steady_clock::now();
  auto engine = get_ocr_engine();
  if (!engine) return service_error_response(ocr_error_status(engine.error()));
  // An upload without a readable size is refused by the decoder before it takes any memory.
  std::optional<MemoryBudget::Reservation> reservation;
  if (std::optional<uint64_t> estimate = estimated_recognition_bytes(*image)) {
    auto reserved = reserve_memory(*estimate);
    if (!reserved) return service_error_response(reserved.error());
    reservation.emplace(std::move(*reserved));
  }

  auto job = read_on_worker(**engine, steps)(*image);
  if (!job) return service_error_response(job.error());
  OcrOutput& result = *job;

  JsonWriter out;
  out.begin_object().key("text").string(result.text);
  if (receipt) {
    ParsedReceipt parsed = parse_receipt(result.text);
    out.key("parsed");
    write_parsed_receipt(out, parsed);
  } else {
    out.key("lines");
    write_lines(out, result.lines);
    out.key("applied_steps").begin_array();
    for (const std::string& step : result.applied_steps) out.string(step);
    out.end_array();
  }
  out.key("duration_ms").unsigned_number(elapsed_ms(start)).end_object();
  return json_response(200, out.take());
}

std::vector<BatchItem> run_batch_job(const ImageReader& read, std::vector<BatchUpload> uploads,
                                     uint64_t memory_budget_bytes) {
  std::vector<BatchItem> items;
  items.reserve(uploads.size());
  for (BatchUpload& upload : uploads) {
    BatchItem item{std::move(upload.filename), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const uint64_t estimate = estimated_recognition_bytes(upload.bytes).value_or(0);
    if (estimate > memory_budget_bytes) {
      ServiceError refusal = too_large_error(estimate, memory_budget_bytes);
      item.error_key = std::move(refusal.error_key);
      item.error = std::move(refusal.message);
      std::string().swap(upload.bytes);
      items.push_back(std::move(item));
      continue;
    }
    auto output = read(upload.bytes);
    if (output) {
      item.parsed = parse_receipt(output->text);
      item.text = std::move(output->text);
    } else {
      item.error_key = std::move(output.error().error_key);
      item.error = std::move(output.error().message);
    }
    std::string().swap(upload.bytes);
    items.push_back(std::move(item));
  }
  return items;
}

namespace {

void write_optional(JsonWriter& out, const std::optional<std::string>& value) {
  if (value)
    out.string(*value);
  else
    out.null();
}

}  // namespace

Response OcrServiceApp::ocr_batch(Request& request) {
  const auto start = std::chrono::steady_clock::now();
  auto options = read_ocr_options(request.query);
  if (!options) return text_response(400, "Failed to deserialize query string: " + options.error());
  auto boundary = boundary_from_content_type(request.content_type);
  if (!boundary) return text_response(400, "Invalid `boundary` for `multipart/form-data` request");
  const StepOptions steps = resolve_ocr_options(std::move(*options));

  MultipartReader reader(*request.body, std::move(*boundary));
  std::vector<BatchUpload> uploads;
  for (;;) {
    auto part = reader.next_part();
    if (!part) return service_error_response(ServiceError{400, "pirvo.bad_request", "multipart: " + part.error()});
    if (!*part) break;
    const std::optional<std::string>& name = (*part)->name;
    if (name != "image" && name != "image[]") continue;
    std::string filename = (*part)->filename.value_or(fmt::format("upload_{}.bin", uploads.size()));
    auto bytes = reader.read_part();
    if (!bytes)
      return service_error_response(ServiceError{400, "pirvo.bad_request", "multipart-read: " + bytes.error()});
    if (bytes->empty()) continue;
    uploads.push_back({std::move(filename), std::move(*bytes)});
  }
  if (uploads.empty())
    return service_error_response(
        ServiceError{400, "pirvo.bad_request", "pirvo.batch.empty: voeg ten minste één 'image' field toe"});

  auto engine = get_ocr_engine();
  if (!engine) return service_error_response(ocr_error_status(engine.error()));
  // The images are read one after another: room for the largest that fits the budget at all.
  const uint64_t budget_bytes = state_.memory_budget->capacity();
  uint64_t largest = 0;
  for (const BatchUpload& upload : uploads) {
    const uint64_t estimate = estimated_recognition_bytes(upload.bytes).value_or(0);
    if (estimate <= budget_bytes) largest = std::max(largest, estimate);
  }
  auto reservation = reserve_memory(largest);
  if (!reservation) return service_error_response(reservation.error());
  const std::vector<BatchItem> job = run_batch_job(read_on_worker(**engine, steps), std::move(uploads), budget_bytes);

  uint64_t succeeded = 0;
  JsonWriter out;
  out.begin_object().key("items").begin_array();
  for (const BatchItem& item : job) {
    if (item.text) ++succeeded;
    out.begin_object().key("filename").string(item.filename).key("text");
    write_optional(out, item.text);
    out.key("parsed");
    if (item.parsed)
      write_parsed_receipt(out, *item.parsed);
    else
      out.null();
    out.key("error_key");
    write_optional(out, item.error_key);
    out.key("error");
    write_optional(out, item.error);
    out.end_object();
  }
  const uint64_t total = job.size();
  out.end_array().key("total").unsigned_number(total).key("succeeded").unsigned_number(succeeded);
  out.key("failed").unsigned_number(total - succeeded);
  out.key("duration_ms").unsigned_number(elapsed_ms(start)).end_object();
  return json_response(200, out.take());
}

Response OcrServiceApp::handle(Request& request) {
  struct Route {
    std::string_view path;
    std::string_view method;
  };
  static const Route kRoutes[] = {{"/v1/health", "GET"},
                                  {"/v1/version", "GET"},
                                  {"/v1/ocr", "POST"},
                                  {"/v1/ocr/receipt", "POST"},
                                  {"/v1/ocr/batch", "POST"}};
  for (const Route& route : kRoutes) {
    if (request.path != route.path) continue;
    if (request.method != route.method) return Response{405, "", ""};
    if (route.path == "/v1/health") return service_health();
    if (route.path == "/v1/version") return json_response(200, service_version_body());
    if (route.path == "/v1/ocr/batch") return ocr_batch(request);
    return ocr_image(request, route.path == "/v1/ocr/receipt");
  }
  return Response{404, "", ""};
}

}  // namespace pirvo
