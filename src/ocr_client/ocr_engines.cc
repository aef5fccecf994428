// The OCR engine clients: the service over the project's HTTP client, Tesseract through
// run_program in a private temporary folder.
#include "ocr_client/ocr_engines.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/clock.h"
#include "core/validation.h"
#include "http_client/http_client.h"
#include "http_client/reason_phrase.h"
#include "json/json.h"
#include "json/utf8.h"
#include "ocr_client/program_run.h"
#include "ocr_client/unicode_text.h"

namespace mendavor::ocr_client {
namespace {

using Failure = std::unexpected<OcrFailure>;
namespace fs = std::filesystem;

// An OCR answer holds the recognised text and its line boxes; a batch one per image.
constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;

// Uploads are mostly phone photos: cut the paper out of its background, straighten it, stretch a
// narrow gray range and repair the numbers the recognition misread. No blur: it softens the small
// print of a receipt more than it removes noise.
constexpr std::string_view kSingleImageRoute = "/v1/ocr?crop_to_roi=true&contrast=true&deskew=true&postprocess=true";

std::string route_url(std::string_view base_url, std::string_view route) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url) + std::string(route);
}

std::expected<http_client::HttpAnswer, std::string> post_images(std::string url,
                                                                std::vector<http_client::FormPart> parts,
                                                                std::chrono::seconds limit) {
  http_client::HttpRequest request{.method = "POST", .url = std::move(url), .form = std::move(parts)};
  return http_client::send_request(request, {.time_limit = limit, .max_answer_bytes = kMaxAnswerBytes});
}

http_client::FormPart image_part(std::string_view filename, std::string_view content) {
  return {
      .name = "image", .filename = std::string(filename), .content_type = "application/octet-stream", .data = content};
}

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

// Removes a file or folder tree when it goes, ignoring failures.
class TempFolder {
 public:
  explicit TempFolder(fs::path path) : path_(std::move(path)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A new folder only this call uses, below the system's temporary folder.
std::expected<fs::path, std::string> make_private_folder() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  std::string pattern = (base / "mendavor-ocr-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return fs::path(pattern);
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) return std::unexpected("the file could not be written whole");
  return {};
}

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::unexpected("the file could not be read");
  if (!is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  return text;
}

// The id of the temporary names: the clock in whole nanoseconds since 1970.
std::string clock_id() {
  return std::to_string(clock::now().time_since_epoch().count());
}

// `failure` up to the ": " where the lower layer's words start, `kept_colons` earlier ones kept.
std::string up_to_lower_layer(std::string_view failure, int kept_colons = 0) {
  std::size_t cut = failure.find(": ");
  for (int i = 0; i < kept_colons && cut != std::string_view::npos; ++i) cut = failure.find(": ", cut + 2);
  return std::string(failure.substr(0, cut));
}

}  // namespace

std::expected<std::string, OcrFailure> ocr_via_service(std::string_view base_url, std::string_view content,
                                                       std::string_view filename) {
  auto answer = post_images(route_url(base_url, kSingleImageRoute), {image_part(filename, content)}, kServiceTimeLimit);
  if (!answer) return Failure("pirvo call failed: " + answer.error());
  if (!is_success(answer->status)) {
    return Failure(fmt::format("pirvo returned {}: {}", http_client::status_text(answer->status), answer->body));
  }
  auto value = json::parse(answer->body);
  if (!value) return Failure("pirvo json: " + value.error().describe());
  const json::Value* text = value->is_object() ? value->find("text") : nullptr;
  if (text == nullptr || !text->is_string()) return Failure("pirvo response missing 'text' field");
  return text->as_string();
}

std::string failure_reason(std::string_view failure) {
  for (std::string_view call : {"pirvo call failed: ", "pirvo batch call failed: "}) {
    if (failure.starts_with(call)) return "the OCR service cannot be reached";
  }
  for (std::string_view json : {"pirvo json: ", "pirvo batch json: "}) {
    if (failure.starts_with(json)) return "the OCR service's answer is not JSON";
  }
  for (std::string_view returned : {"pirvo returned ", "pirvo batch returned "}) {
    if (failure.starts_with(returned))
      return "the OCR service answered " + up_to_lower_layer(failure.substr(returned.size()));
  }
  if (failure.starts_with("tesseract exited with ")) return up_to_lower_layer(failure, 1);
  for (std::string_view prefix : {"cannot run tesseract at ", "tesseract failed to launch: ",
                                  "cannot write temp file: ", "cannot read tesseract output: "}) {
    if (failure.starts_with(prefix)) return up_to_lower_layer(failure);
  }
  return std::string(failure);
}

std::expected<json::Value, OcrFailure> ocr_batch_via_service(std::string_view base_url,
                                                             const std::vector<BatchItem>& items) {
  if (items.empty()) return Failure("pirvo batch: items leeg");
  std::vector<http_client::FormPart> parts;
  parts.reserve(items.size());
  for (const BatchItem& item : items) parts.push_back(image_part(item.filename, item.content));
  auto answer = post_images(route_url(base_url, "/v1/ocr/batch?profile=mobile"), std::move(parts), kBatchTimeLimit);
  if (!answer) return Failure("pirvo batch call failed: " + answer.error());
  if (!is_success(answer->status)) {
    return Failure(fmt::format("pirvo batch returned {}: {}", http_client::status_text(answer->status), answer->body));
  }
  auto value = json::parse(answer->body);
  if (!value) return Failure("pirvo batch json: " + value.error().describe());
  return std::move(*value);
}

std::string temp_extension(std::string_view filename) {
  std::string_view last = filename;
  if (std::size_t slash = last.find_last_of('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "bin";
  std::string extension(last.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::expected<std::string, OcrFailure> ocr_via_tesseract(const std::string& program, std::string_view content,
                                                         std::string_view filename, std::string_view languages) {
  auto folder_path = make_private_folder();
  if (!folder_path) return Failure("cannot write temp file: " + folder_path.error());
  TempFolder folder(std::move(*folder_path));
  const std::string id = clock_id();
  const fs::path input = folder.path() / fmt::format("mendavor-ocr-{}.{}", id, temp_extension(filename));
  const fs::path output_base = folder.path() / fmt::format("mendavor-ocr-{}-out", id);
  if (auto written = write_file(input, content); !written) return Failure("cannot write temp file: " + written.error());

  const std::string langs = trim_white_space(languages).empty() ? std::string("eng") : std::string(languages);
  auto run = run_program(program, {input.string(), output_base.string(), "-l", langs}, kTesseractTimeLimit);
  if (!run) return Failure("tesseract failed to launch: " + run.error());
  if (run->timed_out) return Failure(fmt::format("tesseract timed out after {} s", kTesseractTimeLimit.count()));
  if (run->signalled || run->code != 0) {
    return Failure(fmt::format("tesseract exited with {}: {}", exit_status_text(*run), json::utf8_lossy(run->err)));
  }
  auto text = read_text_file(fs::path(output_base.string() + ".txt"));
  if (!text) return Failure("cannot read tesseract output: " + text.error());
  return std::move(*text);
}

std::expected<std::string, OcrFailure> probe_tesseract_version(const std::string& program) {
  auto run = run_program(program, {"--version"}, kProbeTimeLimit);
  if (!run) return Failure(fmt::format("cannot run tesseract at {}: {}", program, run.error()));
  if (run->timed_out) {
    return Failure(fmt::format("cannot run tesseract at {}: no answer within {} s", program, kProbeTimeLimit.count()));
  }
  std::string joined;
  if (is_valid_utf8(run->out)) joined += run->out;
  if (is_valid_utf8(run->err)) joined += run->err;
  std::string_view first = joined;
  first = first.substr(0, first.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  first = trim_white_space(first);
  if (first.empty()) return Failure("tesseract returned no version banner");
  return std::string(first);
}

}  // namespace mendavor::ocr_client
