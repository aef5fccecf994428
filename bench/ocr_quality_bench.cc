// OCR quality of the service against the plain `tesseract` program, on the same rendered images
// in one run (scripts/ocr-testset, seeded), per variant of the images:
//   - character and word error rate (Levenshtein distance over the whitespace-normalised text,
//     summed over the pages and divided by the summed length of the truth), the word error rate
//     whatever the reading order (tests/support/ocr_quality.h) and the time per page,
//     of the service through POST /v1/ocr and of `tesseract IMAGE stdout` (default settings,
//     OMP_THREAD_LIMIT=1; its time includes the program's start);
//   - the printed lines each reader lost (tests/support/ocr_quality.h: fewer than half of a
//     line's words found in the reading);
//   - the share of documents whose date, total, VAT and supplier all come out right through the
//     main program's POST /api/v1/ocr/extract with the service as its engine;
//   a two-page PDF (variant pdf2) goes to the extract route as it is, and to the two readers as
//   the images of its pages beside it, their texts one after the other;
//   receipts and invoices each in a table of their own, credit notes (counted with their kind too)
//   in a third; beside the fields, how many of the totals not right were another amount (wrong)
//   and how many were left empty;
//   - the peak resident memory (VmHWM) of the service and its OCR workers together after N
//     concurrent images just under its pixel limit, on a fresh service; a watchdog kills the
//     service when their summed resident memory passes the cap, to spare the machine.
//
//   build/bench/ocr_quality_bench [--documents 40] [--seed 84] [--set DIR] [--query Q] [--jobs 1]
//                                 [--memory-images 8] [--memory-cap-mb 6144] [--limit-pixels 134217728]
//                                 [--service-binary PATH] [--main-binary PATH] [--verbose]
//
// Without --set the images are generated into build/bench/ocr_quality_set/<documents>-<seed>
// (kept for the next run); --documents 0 skips this part. Without --query the service is asked with the query the main
// program itself sends, learned from one extract call against a stub. --jobs N reads N images at
// a time (the times per page then include the waits for the other jobs' cores). --service-binary and
// --main-binary read with other builds of the two programs (one kept from before a change).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "support/ocr_quality.h"
#include "support/temp_dir.h"

using namespace mendavor::testing;
using namespace mendavor::testing::ocr_quality;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int documents = 40;
  int seed = 84;
  fs::path set;
  std::optional<std::string> query;
  bool verbose = false;  // one line per image: error rates, lost lines and the fields that came out wrong
  int jobs = 1;
  int memory_images = 8;
  long memory_cap_mb = 6144;
  std::uint64_t limit_pixels = 512ull * 1024 * 1024 / 4;  // the service's decoding limit of 512 MiB at 4 bytes a pixel
  // The programs under test: this build's, or others (an earlier build kept aside, to compare).
  fs::path service_binary = PIRVO_SERVER_BINARY;
  fs::path main_binary = MENDAVOR_BINARY;
};

constexpr const char* kUsage =
    "usage: ocr_quality_bench [--documents 40] [--seed 84] [--set DIR] [--query Q] [--jobs 1]\n"
    "                         [--memory-images 8] [--memory-cap-mb 6144] [--limit-pixels 134217728]\n"
    "                         [--service-binary PATH] [--main-binary PATH] [--verbose]\n";

// The options given; a misspelt one stops the run rather than starting the long default run
// (40 documents generated and read) that nobody asked for.
Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (name == "--verbose") {
      options.verbose = true;
      continue;
    }
    const char* value = i + 1 < argc ? argv[++i] : "";
    if (name == "--documents")
      options.documents = std::atoi(value);
    else if (name == "--seed")
      options.seed = std::atoi(value);
    else if (name == "--set")
      options.set = value;
    else if (name == "--query")
      options.query = value;
    else if (name == "--jobs")
      options.jobs = std::max(1, std::atoi(value));
    else if (name == "--memory-images")
      options.memory_images = std::atoi(value);
    else if (name == "--memory-cap-mb")
      options.memory_cap_mb = std::atol(value);
    else if (name == "--limit-pixels")
      options.limit_pixels = std::strtoull(value, nullptr, 10);
    else if (name == "--service-binary")
      options.service_binary = value;
    else if (name == "--main-binary")
      options.main_binary = value;
    else {
      std::fprintf(stderr, "unknown option %s\n%s", std::string(name).c_str(), kUsage);
      std::exit(2);
    }
  }
  return options;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The generated set for these options, made once and kept in the build folder.
fs::path generated_set(const Options& options) {
  const fs::path folder = fs::path(MENDAVOR_BINARY_DIR) / "bench" / "ocr_quality_set" /
                          (std::to_string(options.documents) + "-" + std::to_string(options.seed));
  if (fs::exists(folder / "complete")) return folder;
  fs::remove_all(folder);
  std::printf("generating %d documents into %s ...\n", options.documents, folder.c_str());
  std::fflush(stdout);
  const std::string command = "/usr/bin/python3 '" MENDAVOR_SOURCE_DIR "/scripts/ocr-testset' --out '" +
                              folder.string() + "' --documents " + std::to_string(options.documents) + " --seed " +
                              std::to_string(options.seed);
  if (std::system(command.c_str()) != 0) return {};
  std::ofstream(folder / "complete") << "done\n";
  return folder;
}

// `tesseract IMAGE stdout` with default settings and one OpenMP thread; its standard output.
std::expected<std::string, std::string> read_with_tesseract(const fs::path& image) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::unexpected("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> environment = {"OMP_THREAD_LIMIT=1", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = "tesseract", path = image.string(), out = "stdout";
  char* argv[] = {program.data(), path.data(), out.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "tesseract", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t got; spawned == 0 && (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(pipe_ends[0]);
  if (spawned != 0) return std::unexpected("tesseract cannot be started");
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected("tesseract failed");
  return text;
}

// The text of every page of a sample (an image, or the page images of a PDF) as `read` gives it,
// one page after the other; the first failure.
template <typename Read>
std::expected<std::string, std::string> read_pages(const Sample& sample, Read read) {
  std::string text;
  for (const fs::path& page : sample.pages) {
    auto page_text = read(page);
    if (!page_text) return page_text;
    if (!text.empty()) text += "\n";
    text += *page_text;
  }
  return text;
}

struct ReaderFigures {
  ErrorCount characters, words, unordered_words;
  LineCount lines;
  double seconds = 0;
  int pages = 0, failures = 0;

  void add(const Sample& sample, const std::expected<std::string, std::string>& text, double elapsed) {
    ++pages;
    seconds += elapsed;
    if (!text) ++failures;
    characters += character_errors(sample.text, text.value_or(""));
    words += word_errors(sample.text, text.value_or(""));
    unordered_words += unordered_word_errors(sample.text, text.value_or(""));
    lines += line_count(sample.text, text.value_or(""));
  }
};

struct FieldFigures {
  int documents = 0, date = 0, total = 0, vat = 0, supplier = 0, all = 0, failures = 0;
  int total_wrong = 0, total_empty = 0;  // of the totals not right: another amount, or none

  void add(const std::expected<mendavor::json::Value, std::string>& answer, const Fields& truth) {
    ++documents;
    if (!answer) {
      ++failures;
      return;
    }
    const FieldsRight right = check_fields(truth, *answer);
    date += right.date;
    total += right.total;
    vat += right.vat;
    supplier += right.supplier;
    all += right.all();
    if (!right.total) ++(string_member(*answer, "total").empty() ? total_empty : total_wrong);
  }
};

struct VariantFigures {
  ReaderFigures service, tesseract;
  FieldFigures fields;
};

const std::vector<std::string> kVariantOrder = {"clean",  "rotated",  "photo",     "noise_blur", "low_contrast",
                                                "jpeg40", "turned90", "turned180", "turned270",  "folded",
                                                "faded",  "fax",      "jpeg25",    "pdf2",       "scan150"};

// "   CER    WER  uWER  lost s/page" of one reader.
std::string reader_columns(const ReaderFigures& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%6.3f %6.3f %6.3f %5zu %6.2f", r.characters.rate(), r.words.rate(),
                r.unordered_words.rate(), r.lines.lost, r.seconds / std::max(1, r.pages));
  return text;
}

// One table per kind of document (receipt, invoice), a row per variant.
using KindFigures = std::map<std::string, std::map<std::string, VariantFigures>>;

void print_quality_table(const std::string& kind, const std::map<std::string, VariantFigures>& figures) {
  std::printf("\n%-13s %5s %5s | %-33s | %-33s | %s\n", (kind + "s").c_str(), "", "", "pirvo_server /v1/ocr",
              "tesseract (default)", "extract route: documents right");
  std::printf("%-13s %5s %5s | %6s %6s %6s %5s %6s | %6s %6s %6s %5s %6s | %4s %5s %4s %4s %10s | %s\n", "variant",
              "pages", "lines", "CER", "WER", "uWER", "lost", "s/page", "CER", "WER", "uWER", "lost", "s/page", "date",
              "total", "vat", "supp", "all four", "total wrong/empty");
  for (const std::string& variant : kVariantOrder) {
    auto found = figures.find(variant);
    if (found == figures.end()) continue;
    const VariantFigures& f = found->second;
    const FieldFigures& d = f.fields;
    const double share = d.documents == 0 ? 0 : 100.0 * d.all / d.documents;
    std::printf("%-13s %5d %5zu | %s | %s | %4d %5d %4d %4d %3d (%3.0f%%) | %d/%d\n", variant.c_str(), f.service.pages,
                f.service.lines.lines, reader_columns(f.service).c_str(), reader_columns(f.tesseract).c_str(), d.date,
                d.total, d.vat, d.supplier, d.all, share, d.total_wrong, d.total_empty);
    if (f.service.failures + f.tesseract.failures + d.failures > 0)
      std::printf("%-13s failed calls: service %d, tesseract %d, extract %d\n", "", f.service.failures,
                  f.tesseract.failures, d.failures);
  }
}

void print_quality_tables(const KindFigures& figures) {
  for (const auto& [kind, variants] : figures) print_quality_table(kind, variants);
  std::printf(
      "CER, WER: edit distance over the whitespace-normalised text (characters, words) / length of the truth; "
      "uWER: word errors whatever the order; lost: printed lines of which the reading has fewer than half the "
      "words\n");
}

void print_sample(const Sample& sample, const std::expected<std::string, std::string>& read,
                  const std::expected<std::string, std::string>& plain,
                  const std::expected<mendavor::json::Value, std::string>& answer) {
  std::string wrong;
  if (!answer) {
    wrong = " extract failed: " + answer.error();
  } else {
    const FieldsRight right = check_fields(sample.fields, *answer);
    const std::pair<bool, std::pair<const char*, std::string>> fields[] = {
        {right.date, {"date", sample.fields.date}},
        {right.total, {"total", sample.fields.total}},
        {right.vat, {"vat_amount", sample.fields.vat_amount}},
        {right.supplier, {"supplier_guess", sample.fields.supplier}}};
    for (const auto& [ok, field] : fields) {
      if (!ok)
        wrong += " " + std::string(field.first) + " \"" + string_member(*answer, field.first) + "\" for \"" +
                 field.second + "\";";
    }
  }
  std::string lost;
  for (const std::string& line : lost_lines(sample.text, read.value_or(""))) lost += " \"" + line + "\"";
  std::printf("%s: CER pirvo %.3f tesseract %.3f%s%s%s%s\n", sample.image.filename().c_str(),
              character_errors(sample.text, read.value_or("")).rate(),
              character_errors(sample.text, plain.value_or("")).rate(),
              read ? "" : (" pirvo failed: " + read.error()).c_str(), wrong.c_str(),
              lost.empty() ? "" : " lost:", lost.c_str());
}

// ---- memory ----

// A white page just under `limit_pixels` with a few lines of large text in its top corner; PNG.
std::string near_limit_png(std::uint64_t limit_pixels) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(limit_pixels)));
  cv::Mat page(side, side, CV_8UC1, cv::Scalar(255));
  const char* lines[] = {"Bakkerij Jansen B.V.", "Totaal EUR 12,50", "BTW 21% 2,17"};
  for (int i = 0; i < 3; ++i)
    cv::putText(page, lines[i], {200, 400 + 300 * i}, cv::FONT_HERSHEY_SIMPLEX, 6.0, cv::Scalar(0), 12);
  std::vector<unsigned char> png;
  cv::imencode(".png", page, png);
  return std::string(png.begin(), png.end());
}

long status_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// The service and its OCR worker processes (its children, started from any of its threads), whose
// memory counts together.
std::vector<pid_t> service_processes(pid_t service) {
  std::vector<pid_t> processes = {service};
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(service) + "/task", error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) processes.push_back(child);
  }
  return processes;
}

// A field of /proc/PID/status summed over the service and its workers (KiB).
long summed_status_kib(pid_t service, std::string_view field) {
  long sum = 0;
  for (pid_t process : service_processes(service)) sum += std::max(0L, status_kib(process, field));
  return sum;
}

void measure_memory(const Options& options) {
  if (options.memory_images <= 0) return;
  TempDir folder;
  const fs::path image = folder / "near-limit.png";
  std::ofstream(image, std::ios::binary) << near_limit_png(options.limit_pixels);
  const int side = static_cast<int>(std::sqrt(static_cast<double>(options.limit_pixels)));

  TempDir service_folder;
  OcrService service(options.service_binary, PIRVO_MODELS_DIR, service_folder.path());
  if (!service.ready()) {
    std::printf("memory: the service did not start\n");
    return;
  }
  const pid_t pid = service.process().pid();
  std::atomic<bool> done{false}, killed{false};
  std::atomic<long> peak_rss{0};
  std::thread watchdog([&] {
    while (!done) {
      const long rss = summed_status_kib(pid, "VmRSS:");
      peak_rss = std::max(peak_rss.load(), rss);
      if (rss > options.memory_cap_mb * 1024) {
        ::kill(pid, SIGKILL);
        killed = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::vector<int> statuses(options.memory_images, 0);
  std::vector<std::thread> clients;
  const auto started = Clock::now();
  for (int i = 0; i < options.memory_images; ++i) {
    clients.emplace_back([&, i] {
      auto answer = post_file(service.port(), "/v1/ocr", "image", image);
      statuses[i] = answer ? answer->status : 0;
    });
  }
  for (auto& client : clients) client.join();
  const double elapsed = seconds_since(started);
  const long hwm = killed ? -1 : summed_status_kib(pid, "VmHWM:");
  done = true;
  watchdog.join();

  std::map<int, int> by_status;
  for (int status : statuses) ++by_status[status];
  std::printf("\nmemory: %d concurrent %dx%d PNG images (%zu bytes each), %.1f s\n", options.memory_images, side, side,
              static_cast<std::size_t>(fs::file_size(image)), elapsed);
  for (const auto& [status, count] : by_status)
    std::printf("  answers %s: %d\n", status == 0 ? "none (connection ended)" : std::to_string(status).c_str(), count);
  if (killed)
    std::printf("  VmRSS passed the cap of %ld MB: the service was killed (peak seen %.0f MB)\n", options.memory_cap_mb,
                peak_rss / 1024.0);
  else
    std::printf("  VmHWM %.0f MB summed over the service and its %zu workers (peak of the summed VmRSS seen %.0f MB)\n",
                hwm / 1024.0, service_processes(pid).size() - 1, peak_rss / 1024.0);
}

// Error rates and fields per variant.
void measure_quality(const Options& options) {
  const fs::path set = options.set.empty() ? generated_set(options) : options.set;
  const std::vector<Sample> samples = set.empty() ? std::vector<Sample>{} : load_set(set);
  if (samples.empty()) {
    std::printf("no images in the test set (%s)\n", set.c_str());
    return;
  }
  const std::string query =
      options.query.value_or(query_the_main_program_sends(options.main_binary, samples.front().image));
  std::printf("set %s: %zu images; service query \"%s\"\n", set.c_str(), samples.size(), query.c_str());

  TempDir service_folder, main_folder;
  OcrService service(options.service_binary, PIRVO_MODELS_DIR, service_folder.path());
  MainProgram main_program(options.main_binary, main_folder.path());
  if (!service.ready() || !main_program.ready() || !main_program.use_service(service.url())) {
    std::printf("the service or the main program did not start\n%s%s", service.process().stderr_text().c_str(),
                main_program.process().stderr_text().c_str());
    return;
  }
  KindFigures figures;
  std::mutex figures_mutex;
  std::atomic<std::size_t> next{0};
  auto read_samples = [&] {
    for (std::size_t i; (i = next++) < samples.size();) {
      const Sample& sample = samples[i];
      auto started = Clock::now();
      auto read = read_pages(sample, [&](const fs::path& page) { return service.read(page, query); });
      const double service_seconds = seconds_since(started);
      started = Clock::now();
      auto plain = read_pages(sample, read_with_tesseract);
      const double tesseract_seconds = seconds_since(started);
      auto answer = main_program.extract(sample.image);
      std::lock_guard lock(figures_mutex);
      // Credit notes count with their kind and once more in a table of their own.
      for (const std::string& kind : {sample.kind, std::string(sample.credit_note ? "credit note" : "")}) {
        if (kind.empty()) continue;
        VariantFigures& f = figures[kind][sample.variant];
        f.service.add(sample, read, service_seconds);
        f.tesseract.add(sample, plain, tesseract_seconds);
        f.fields.add(answer, sample.fields);
      }
      if (options.verbose) print_sample(sample, read, plain, answer);
    }
  };
  std::vector<std::thread> jobs;
  for (int j = 0; j < options.jobs; ++j) jobs.emplace_back(read_samples);
  for (auto& job : jobs) job.join();
  print_quality_tables(figures);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = read_options(argc, argv);
  if (options.documents > 0 || !options.set.empty()) measure_quality(options);
  measure_memory(options);
  return 0;
}
