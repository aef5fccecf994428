// The OCR core's front: the engine built from the two model files, plain recognition and
// recognition with switchable steps, and the core error kinds with their Dutch display texts.
// OpenCV and Tesseract stay inside engine.cc.
#pragma once

#include "image_header.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pirvo {

enum class OcrErrorKind { model_not_found, model_load_failed, engine_init, image_decode, inference, invalid_input };

struct OcrCoreError {
  OcrErrorKind kind;
  std::string message;
  // The fixed Dutch prefix of the kind followed by the message.
  std::string display() const;
};

struct LineBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct RecognisedLine {
  std::string text;  // trimmed, never empty
  LineBox bbox;      // pixels of the image the engine saw
};

struct OcrOutput {
  std::string text;
  std::vector<RecognisedLine> lines;
  std::vector<std::string> applied_steps;
};

// The five step switches, in this order.
struct StepOptions {
  bool crop_to_roi = false;
  bool contrast = false;
  bool denoise = false;
  bool deskew = false;
  bool postprocess = false;
  bool any() const { return crop_to_roi || contrast || denoise || deskew || postprocess; }
};

// The built engine: a pool of Tesseract instances, each holding both models (one instance per
// recognition thread, made on demand, since one instance must not run on two threads at once).
// Thread-safe.
class OcrEngine;

// How many recognitions run at once: the service's job threads, and the engine's instances.
unsigned recognition_thread_count();

// Checks both model files and builds the first instance from them (the files must share a folder).
// Fails with model_not_found (first missing path, detection first), model_load_failed
// ("detection: ..." / "recognition: ...") or engine_init.
std::expected<std::shared_ptr<OcrEngine>, OcrCoreError> load_ocr_engine(const std::filesystem::path& detection_model,
                                                                        const std::filesystem::path& recognition_model);

// The recognised lines of one image. Fails with invalid_input, image_decode or inference.
std::expected<std::vector<RecognisedLine>, OcrCoreError> run_plain_ocr(OcrEngine& engine, std::string_view image);

// Crop, preprocessing, recognition and text repair as the switches say; the applied steps in order.
std::expected<OcrOutput, OcrCoreError> run_ocr_with_options(OcrEngine& engine, std::string_view image,
                                                            const StepOptions& steps);

// The memory one recognition of this upload needs at its peak, estimated from its header: the
// decoder's buffers for the full image, or the engine's working set on the image it reads (shrunk
// to the recognition limit), whichever is larger. Nothing when the upload would be refused before
// decoding (no image, no size in its header, or too many pixels).
std::optional<uint64_t> estimated_recognition_bytes(std::string_view image);

// The longest side of a page the engine is given: Tesseract keeps coordinates in 16 bits and
// stops the whole process on a longer side (a line of text near 32767 pixels long already does;
// a 30000-pixel one reads).
inline constexpr int kMaxRecognitionSide = 30000;

// The size of the page recognition would read from this upload: decoded and shrunk to the
// recognition limits (pixel count and kMaxRecognitionSide), before any step. Fails as
// run_plain_ocr does before the engine (invalid_input, image_decode).
std::expected<PixelSize, OcrCoreError> recognition_size(std::string_view image);

// A line as the engine read it, with the mean confidence (0 to 100) of its words.
struct ScoredLine {
  RecognisedLine line;
  float confidence = 0;
};

// The lines a page is answered from, under the confidence filter: `global` whole when it reads the
// page better (its lines' confidence weighted by their length adds up to more); else a line of
// `local` scoring below `min_confidence` is replaced by the same line of `global` when that one
// scores higher, and a line of `global` at or above it that `local` lacks joins in its place.
// Either way a line still below it is left out unless it holds an amount or a date. `global`
// null (not read) keeps to `local`.
std::vector<RecognisedLine> select_lines(std::vector<ScoredLine> local, const std::vector<ScoredLine>* global,
                                         float min_confidence);

// The confidence under which a line counts as barely trusted (see select_lines): background
// texture read as letters (a table or cloth behind a photographed receipt) averages 20 to 40,
// while short lines of real text can score lower still ("2x 4,25" scores 0), hence the amount
// exception. Measured with bench/ocr_confidence_bench on the rendered sets: from 0 to 30 the
// filter drops no more printed lines but keeps more that are not text; above 40 it starts to drop
// printed lines on clean, JPEG and photographed pages.
inline constexpr float kMinLineConfidence = 40;

// Both readings of one upload after the steps, every line with text and its score, before the
// filter: what bench/ocr_confidence_bench measures the filter on.
struct PageReadings {
  std::vector<ScoredLine> local;   // the local (Sauvola) threshold, of the page as it came or softened
  std::vector<ScoredLine> global;  // the global (Otsu) threshold
  // The other readings with the local threshold (of the page as it came or softened, whichever
  // `local` is not, of a dotted font enlarged by half, and the date lines of it at twice its size),
  // whose lines may still be the right versions of single lines.
  std::vector<std::vector<ScoredLine>> other_local;
};
std::expected<PageReadings, OcrCoreError> read_both_thresholds(OcrEngine& engine, std::string_view image,
                                                               const StepOptions& steps);

// The line texts joined with "\n" (no newline at the end).
std::string join_line_texts(const std::vector<RecognisedLine>& lines);

}  // namespace pirvo
