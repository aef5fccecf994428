#include "worker.h"

#include "log.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace pirvo {
namespace {

WorkerAnswer read_job(OcrEngine& engine, const WorkerJob& job) {
  if (job.steps.any()) return run_ocr_with_options(engine, job.image, job.steps);
  auto lines = run_plain_ocr(engine, job.image);
  if (!lines) return std::unexpected(lines.error());
  OcrOutput plain;
  plain.text = join_line_texts(*lines);
  plain.lines = std::move(*lines);
  return plain;
}

// A worker ends with its service, through its socket: deaf to the stop signals (a console's Ctrl+C
// and systemd's SIGTERM reach the whole group, while the service lets the requests in progress
// finish), it ends when the service closes the socket or dies. (Not PR_SET_PDEATHSIG: that follows
// the thread that started the worker, and a connection's thread ends with its connection.)
void ignore_stop_signals() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
}

}  // namespace

bool started_as_worker(int argc, char** argv) {
  struct stat socket_status {};
  return argc == 4 && argv[1] == kWorkerMode && ::fstat(kWorkerSocketFd, &socket_status) == 0 &&
         S_ISSOCK(socket_status.st_mode);
}

int run_ocr_worker(int argc, char** argv, const WorkerJobHook& before_job) {
  if (!started_as_worker(argc, argv)) return 1;
  ignore_stop_signals();
  auto engine = load_ocr_engine(argv[2], argv[3]);
  const WorkerAnswer loaded = engine ? WorkerAnswer(OcrOutput{}) : std::unexpected(engine.error());
  if (!write_frame(kWorkerSocketFd, encode_answer(loaded)) || !engine) return 1;
  for (;;) {
    auto frame = read_frame(kWorkerSocketFd);
    if (!frame) return frame.error() == FrameError::closed ? 0 : 1;
    std::optional<WorkerJob> job = decode_job(*frame);
    std::string().swap(*frame);
    if (!job) return 1;
    if (before_job) before_job(*job);
    const WorkerAnswer answer = read_job(**engine, *job);
    job.reset();
    if (!write_frame(kWorkerSocketFd, encode_answer(answer))) return 1;
    // A near-limit page leaves a gigabyte of freed heap behind; an idle worker gives it back.
    ::malloc_trim(0);
  }
}

}  // namespace pirvo
