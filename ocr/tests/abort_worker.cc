// A test-only OCR worker: the service's worker, except that it aborts on a page holding the marker,
// as the engine does on an input it cannot take, or hangs on one. The service starts it in place of its own binary
// when a test names it in PIRVO_TEST_WORKER_PROGRAM.
#include "log.h"
#include "worker.h"

#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  pirvo::init_logging();
  return pirvo::run_ocr_worker(argc, argv, [](const pirvo::WorkerJob& job) {
    if (job.image.find("PIRVO-TEST-ABORT") != std::string::npos) std::abort();
    if (job.image.find("PIRVO-TEST-HANG") != std::string::npos) ::pause();
  });
}
