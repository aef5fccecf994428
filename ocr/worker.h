// The OCR worker: the service's own binary started again as a child that loads the engine once and
// reads the images the service sends it, one at a time. Tesseract and Leptonica stop the whole
// process on some inputs (an assert, an abort); in a worker that costs one image, not the service.
#pragma once

#include "worker_protocol.h"

#include <functional>
#include <string_view>

namespace pirvo {

// The first argument that starts a worker; the rest: the detection model and the recognition model.
inline constexpr std::string_view kWorkerMode = "--ocr-worker";
// The worker's end of its socket to the service.
inline constexpr int kWorkerSocketFd = 3;

// Whether this process was started as a worker: the mode argument with its socket in place (typed
// by hand, the argument is an unknown mode like any other).
bool started_as_worker(int argc, char** argv);

// Runs before each job is read; a test worker uses it to stop on a marked page.
using WorkerJobHook = std::function<void(const WorkerJob&)>;

// Loads the engine, tells the service whether that worked, then answers jobs until the service
// closes the socket (exit code 0) or goes away.
int run_ocr_worker(int argc, char** argv, const WorkerJobHook& before_job = {});

}  // namespace pirvo
