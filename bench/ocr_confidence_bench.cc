// The OCR service's confidence filter measured against the truth of a rendered set
// (scripts/ocr-testset): every page is read once with each threshold method, in the engine the
// service itself runs, and the filter is then applied to those readings at each threshold. For
// each variant and threshold it counts the printed lines lost (tests/support/ocr_quality.h) and
// the lines answered that are not text (fewer than half of their words printed anywhere on the
// page), with the second reading (the global threshold for barely trusted lines) and without it.
//
//   build/bench/ocr_confidence_bench --set DIR [--query Q] [--jobs 3] [--thresholds 0,10,20,30,40,50,60]
//
// Q holds the step switches as the service's query takes them (default: what the main program sends).
#include "engine.h"
#include "ocr_options.h"
#include "postprocess.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/ocr_quality.h"

using namespace mendavor::testing::ocr_quality;

namespace {

struct Options {
  fs::path set;
  std::string query = "crop_to_roi=true&contrast=true&deskew=true&postprocess=true";
  int jobs = 3;
  std::vector<float> thresholds = {0, 10, 20, 30, 40, 50, 60};
};

std::vector<float> read_thresholds(std::string_view list) {
  std::vector<float> thresholds;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    thresholds.push_back(std::strtof(std::string(list.substr(at, end - at)).c_str(), nullptr));
    at = end + 1;
  }
  return thresholds;
}

Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--set")
      options.set = value;
    else if (name == "--query")
      options.query = value;
    else if (name == "--jobs")
      options.jobs = std::max(1, std::atoi(value));
    else if (name == "--thresholds")
      options.thresholds = read_thresholds(value);
    else
      std::fprintf(stderr, "unknown option %s (ignored)\n", std::string(name).c_str());
  }
  return options;
}

// The answered lines of the page that are not text: fewer than half of their words are printed.
std::size_t lines_not_printed(const std::string& truth, const std::vector<pirvo::RecognisedLine>& lines) {
  std::set<std::u32string> printed;
  for (auto& word : words_of(truth)) printed.insert(std::move(word));
  std::size_t garbage = 0;
  for (const auto& line : lines) {
    const auto words = words_of(pirvo::postprocess_text(line.text));
    const auto found = std::count_if(words.begin(), words.end(), [&](const auto& w) { return printed.contains(w); });
    if (2 * static_cast<std::size_t>(found) < words.size()) ++garbage;
  }
  return garbage;
}

struct Count {
  std::size_t lost = 0, garbage = 0;
};

// Per variant, per threshold: with the second reading and without it.
struct VariantCounts {
  std::size_t pages = 0, lines = 0;
  std::map<float, Count> with_second, local_only;
};

void count_page(const Sample& sample, const pirvo::PageReadings& readings, bool repair, const Options& options,
                VariantCounts& counts) {
  counts.pages += 1;
  counts.lines += line_count(sample.text, "").lines;
  for (float threshold : options.thresholds) {
    for (bool second : {true, false}) {
      const auto lines = pirvo::select_lines(readings.local, second ? &readings.global : nullptr, threshold);
      const std::string joined = pirvo::join_line_texts(lines);
      const std::string text = repair ? pirvo::postprocess_text(joined) : joined;
      Count& count = (second ? counts.with_second : counts.local_only)[threshold];
      count.lost += lost_lines(sample.text, text).size();
      count.garbage += lines_not_printed(sample.text, lines);
    }
  }
}

void print_counts(const std::map<std::string, VariantCounts>& figures, const Options& options) {
  std::printf("\nlost printed lines / answered lines that are not text, per threshold\n%-13s %5s %5s  %-7s", "variant",
              "pages", "lines", "reading");
  for (float threshold : options.thresholds) std::printf(" %9.0f", threshold);
  std::printf("\n");
  for (const auto& [variant, counts] : figures) {
    for (bool second : {true, false}) {
      std::printf("%-13s %5zu %5zu  %-7s", second ? variant.c_str() : "", counts.pages, counts.lines,
                  second ? "both" : "local");
      for (const auto& [threshold, count] : second ? counts.with_second : counts.local_only)
        std::printf(" %4zu/%-4zu", count.lost, count.garbage);
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = read_options(argc, argv);
  const std::vector<Sample> samples = options.set.empty() ? std::vector<Sample>{} : load_set(options.set);
  auto switches = pirvo::read_ocr_options(options.query);
  if (samples.empty() || !switches) {
    std::fprintf(stderr, "usage: ocr_confidence_bench --set DIR [--query Q] [--jobs N] [--thresholds 0,20,40]\n");
    return 2;
  }
  const pirvo::StepOptions steps = pirvo::resolve_ocr_options(*switches);
  auto engine = pirvo::load_ocr_engine(fs::path(PIRVO_MODELS_DIR) / "text-detection.traineddata",
                                       fs::path(PIRVO_MODELS_DIR) / "text-recognition.traineddata");
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().display().c_str());
    return 1;
  }
  std::map<std::string, VariantCounts> figures;
  std::mutex figures_mutex;
  std::atomic<std::size_t> next{0};
  auto read_samples = [&] {
    for (std::size_t i; (i = next++) < samples.size();) {
      auto readings = pirvo::read_both_thresholds(**engine, read_file(samples[i].image), steps);
      std::lock_guard lock(figures_mutex);
      if (!readings) {
        std::printf("%s: %s\n", samples[i].image.filename().c_str(), readings.error().display().c_str());
        continue;
      }
      count_page(samples[i], *readings, steps.postprocess, options, figures[samples[i].variant]);
    }
  };
  std::vector<std::thread> jobs;
  for (int j = 0; j < options.jobs; ++j) jobs.emplace_back(read_samples);
  for (auto& job : jobs) job.join();
  std::printf("set %s: %zu images, steps \"%s\"\n", options.set.c_str(), samples.size(), options.query.c_str());
  print_counts(figures, options);
  return 0;
}
