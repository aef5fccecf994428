// What one upload costs the server in memory, on a server on loopback (bench_server.h), beside the
// peak of the same server left idle:
//
// pdf: a PDF of about 1.9 MB whose cross-reference stream decodes to 1,800 MiB of zeros, posted to
//   POST /api/v1/ocr/extract (OCR on, no engine at hand, so only the PDF readings run). The PDF is
//   read by the bounded child program, never by the server; the server's peak shows it. Beside it,
//   the peak of a process that reads the same PDF's images itself with the child's reader and no
//   limit, as the server once did.
// bank: a CSV statement of one line whose description is 30 MiB, posted to POST
//   /api/v1/bank/parse: the body once, the parsed file's views into it, the answer's text, and
//   what SQLite itself holds to store the row.
//
//   build/bench/upload_memory_bench [pdf|bank|both=both]
#include <cstdio>
#include <string>

#include "bench_books.h"
#include "bench_server.h"
#include "core/log.h"
#include "ocr_client/pdf_child_readers.h"
#include "ocr_client/pdf_test_files.h"

namespace {

// The server's peak resident memory in MiB after one post of `bytes`, or when `route` is empty,
// after none.
double server_peak_mib(std::string_view name, std::string_view route, std::string_view file_name,
                       const std::string& bytes, const std::function<bool(mendavor::storage::Pool&)>& prepare = {}) {
  BenchServer server = start_bench_server(name, prepare);
  if (!route.empty()) {
    auto [status, seconds] = post_file(server, route, file_name, bytes);
    std::string answer = last_answer(server);
    if (answer.size() > 200) answer = answer.substr(0, 200) + "...";
    std::printf("  %-28s answered %s in %8.1f ms: %s\n", std::string(route.substr(0, 28)).c_str(), status.c_str(),
                seconds * 1e3, answer.c_str());
  }
  struct rusage usage = stop_bench_server(server);
  std::filesystem::remove_all(server.dir);
  return usage.ru_maxrss / 1024.0;
}

void report(std::string_view what, double idle, double peak) {
  std::printf("%-5s server peak %7.0f MiB  (idle server %5.0f MiB, rise %7.0f MiB)\n", std::string(what).c_str(), peak,
              idle, peak - idle);
}

// The peak resident memory in MiB of a child process that reads the images of `pdf` itself.
double in_process_reading_peak_mib(const std::string& pdf) {
  std::fflush(stdout);  // the child would print what is buffered again
  pid_t child = ::fork();
  if (child < 0) server_failed("fork");
  if (child == 0) {
    try {
      auto images = mendavor::ocr_client::read_pdf_jpeg_images(pdf);
      std::printf("  in-process reading: %s\n", images ? "images read" : images.error().substr(0, 120).c_str());
    } catch (const std::bad_alloc&) {
      std::printf("  in-process reading: out of memory\n");
    }
    std::fflush(stdout);
    ::_exit(0);
  }
  struct rusage usage {};
  int status = 0;
  ::wait4(child, &status, 0, &usage);
  return usage.ru_maxrss / 1024.0;
}

void pdf_bench(double idle) {
  const std::string bomb = mendavor::ocr_client::testing::xref_stream_bomb_pdf(1800);
  std::printf("pdf: %.2f MB, cross-reference stream of 1800 MiB of zeros\n", bomb.size() / 1e6);
  auto ocr_on = [](mendavor::storage::Pool& pool) {
    return pool
        .execute_batch(
            "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', 'ocr_enabled', 'true'), "
            "('default', 'ocr_engine', 'tesseract'), ('default', 'ocr_binary_path', '/nonexistent/tesseract')")
        .has_value();
  };
  report("pdf", idle,
         server_peak_mib("upload_memory_pdf", "/api/v1/ocr/extract?company_id=default", "bomb.pdf", bomb, ocr_on));
  std::printf("pdf read in the process itself, without limits: peak %7.0f MiB\n", in_process_reading_peak_mib(bomb));
}

void bank_bench(double idle) {
  const std::string statement = "datum,bedrag,omschrijving\n2024-01-01,12.50," + std::string(30u << 20, 'x') + "\n";
  std::printf("bank: CSV of %.1f MiB, one description of 30 MiB\n", statement.size() / 1048576.0);
  report("bank", idle,
         server_peak_mib("upload_memory_bank", "/api/v1/bank/parse?company_id=default", "big.csv", statement));
}

}  // namespace

int main(int argc, char** argv) {
  mendavor::log::init("warn");
  std::string mode = argc > 1 ? argv[1] : "both";
  const double idle = server_peak_mib("upload_memory_idle", "", "", "");
  if (mode == "pdf" || mode == "both") pdf_bench(idle);
  if (mode == "bank" || mode == "both") bank_bench(idle);
}
