// What the service and its OCR worker processes say to each other over their socket: frames of a
// length and bytes, the job (an upload with its steps) and the answer (the recognised output, or
// the core error). Both ends are the same program, so the encoding is plain native integers.
#pragma once

#include "engine.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace pirvo {

// One image to read: all steps off is the plain read.
struct WorkerJob {
  StepOptions steps;
  std::string image;
};

using WorkerAnswer = std::expected<OcrOutput, OcrCoreError>;

// closed: the other end is gone (also in the middle of a frame).
enum class FrameError { closed, timed_out, broken };

// Writes one frame whole; false when the other end is gone.
bool write_frame(int socket, std::string_view payload);
// Reads one frame, waiting at most until `deadline` when one is given.
std::expected<std::string, FrameError> read_frame(
    int socket, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

std::string encode_job(const StepOptions& steps, std::string_view image);
std::optional<WorkerJob> decode_job(std::string_view frame);

// The answer to a job, and the worker's first frame (an empty output once its engine is loaded,
// else the load error).
std::string encode_answer(const WorkerAnswer& answer);
std::optional<WorkerAnswer> decode_answer(std::string_view frame);

}  // namespace pirvo
