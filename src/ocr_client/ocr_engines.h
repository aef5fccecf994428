// The two OCR engines of the server: the OCR service `pirvo_server` over HTTP, and the local
// Tesseract command-line program. Free functions without state; every failure is one English text
// (a fixed prefix and the lower layer's reason) for the log; failure_reason gives the part of it
// that callers put into their answers.
//
//   auto text = ocr_client::ocr_via_service(base_url, bytes, "bon.jpg");
//   if (!text) return fail(DomainError::import_error("pirvo failed: " + failure_reason(text.error())));
//
// All calls block the calling thread until the peer or the program answers, within their limits:
// 60 s for one image and 120 s for a batch through the service, 120 s for a Tesseract run and
// 10 s for its version probe. Thread-safe: nothing is shared between calls (each Tesseract run
// works in a private temporary folder of its own, removed afterwards).
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace mendavor::ocr_client {

using OcrFailure = std::string;

// The system's own words for a failure of the calls below: the service's answer body, the HTTP
// client's and the operating system's texts and Tesseract's own output are left out:
//   "pirvo [batch ]call failed: ..."        -> "the OCR service cannot be reached"
//   "pirvo [batch ]returned {status}: ..."  -> "the OCR service answered {status}"
//   "pirvo [batch ]json: ..."               -> "the OCR service's answer is not JSON"
//   "tesseract exited with {how}: ..."      -> "tesseract exited with {how}"
//   "cannot run tesseract at {program}: ..." -> "cannot run tesseract at {program}"
//   "tesseract failed to launch: ...", "cannot write temp file: ...",
//   "cannot read tesseract output: ..."     -> the prefix alone
// Any other failure is the system's own text already and comes back unchanged. Pure.
std::string failure_reason(std::string_view failure);

// The service's base address when the setting `pirvo_service_url` has no row: its own default
// listen address.
inline constexpr std::string_view kDefaultServiceUrl = "http://127.0.0.1:8081";

inline constexpr std::chrono::seconds kServiceTimeLimit{60};
inline constexpr std::chrono::seconds kBatchTimeLimit{120};
inline constexpr std::chrono::seconds kTesseractTimeLimit{120};
inline constexpr std::chrono::seconds kProbeTimeLimit{10};

// One file of a batch: its name and its bytes.
struct BatchItem {
  std::string filename;
  std::string content;
};

// The text the service recognises on one image (POST {base}/v1/ocr, one part "image", with the
// steps that help photographed receipts: crop, contrast, deskew and number repair). Failure:
// "pirvo call failed: ...", "pirvo returned {status}: {body}", "pirvo json: ...", "pirvo response
// missing 'text' field".
std::expected<std::string, OcrFailure> ocr_via_service(std::string_view base_url, std::string_view content,
                                                       std::string_view filename);

// The service's whole JSON answer for several images, recognised with its mobile profile (POST
// {base}/v1/ocr/batch?profile=mobile, one part "image" per item, in order). Failure: "pirvo batch:
// items leeg" (nothing sent), "pirvo batch call failed: ...", "pirvo batch returned {status}:
// {body}", "pirvo batch json: ...".
std::expected<json::Value, OcrFailure> ocr_batch_via_service(std::string_view base_url,
                                                             const std::vector<BatchItem>& items);

// The text Tesseract (`program`, a bare name or an absolute path) reads from the content, stored
// under the file name's extension (lower-cased; "bin" without one), with the languages ("eng"
// when blank). Failure: "cannot write temp file: ...", "tesseract failed to launch: ...",
// "tesseract timed out after 120 s", "tesseract exited with {exit code: N | signal: N}: {stderr}",
// "cannot read tesseract output: ...".
std::expected<std::string, OcrFailure> ocr_via_tesseract(const std::string& program, std::string_view content,
                                                         std::string_view filename, std::string_view languages);

// The trimmed first line `program --version` prints (standard output, then standard error).
// Failure: "cannot run tesseract at {program}: {reason}" (also after 10 s without an end),
// "tesseract returned no version banner".
std::expected<std::string, OcrFailure> probe_tesseract_version(const std::string& program);

// The extension a Tesseract input file gets for `filename` (exposed for tests).
std::string temp_extension(std::string_view filename);

}  // namespace mendavor::ocr_client
