// The engine on Tesseract 5 (LSTM) and OpenCV decoding. One Tesseract instance holds both models
// ("text-recognition+text-detection", the Dutch model first) and reads a whole page in one pass:
// layout, lines, words and their confidences come from its result iterator.
#include "engine.h"

#include "image_header.h"
#include "postprocess.h"
#include "preprocessing.h"
#include "reconcile.h"
#include "roi.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace pirvo {

std::string OcrCoreError::display() const {
  switch (kind) {
    case OcrErrorKind::model_not_found: return "model file niet gevonden: " + message;
    case OcrErrorKind::model_load_failed: return "model laden mislukt: " + message;
    case OcrErrorKind::engine_init: return "ocr-engine initialisatie mislukt: " + message;
    case OcrErrorKind::image_decode: return "afbeelding decoderen mislukt: " + message;
    case OcrErrorKind::inference: return "OCR-uitvoer mislukt: " + message;
    case OcrErrorKind::invalid_input: return "invoer ongeldig: " + message;
  }
  return message;
}

unsigned recognition_thread_count() {
  return std::max(2u, std::thread::hardware_concurrency());
}

namespace {

// Decoding is refused when the pixels alone would need more than this at four bytes a pixel.
constexpr uint64_t kDecodeMemoryLimit = 512ull * 1024 * 1024;
constexpr uint64_t kMaxDecodedPixels = kDecodeMemoryLimit / 4;

// Recognition gains nothing from more pixels than an A4 page at 600 dpi (4960 x 7016); larger
// images are shrunk to this many pixels before any step, which bounds the engine's own memory.
constexpr uint64_t kMaxRecognitionPixels = 35'000'000;

// A page thinner than this holds no line of text: the engine refuses to scale it and fails the
// run, where a blank page answers with no lines.
constexpr int kMinTextSide = 8;

// The engine's working set per pixel of the image it reads: about 3.5 bytes measured on a dense
// A4 page at 600 dpi, with room for the copies the crop and preprocessing steps make.
constexpr uint64_t kRecognitionBytesPerPixel = 6;
// A page small enough to be read enlarged (a dotted receipt) holds, during its reading at twice its
// size, the page, the enlarged copy blurred (four times the page) and the engine's working set at
// that size: about 19 bytes a pixel of the page measured on a dotted receipt of 2 million pixels
// (its peak resident memory over that of the loaded models), 38 MB; enlarged by half, 14.
constexpr uint64_t kEnlargedReadingBytesPerPixel = 20;

// The engine's threshold methods: local (Sauvola), the default for every page, and global (Otsu),
// the second reading of a page whose local reading gave lines it barely trusts.
constexpr const char* kLocalThreshold = "2";
constexpr const char* kGlobalThreshold = "0";

// The resolutions the engine itself believes; outside them it estimates from the text height.
constexpr double kMinCredibleDpi = 70;
constexpr double kMaxCredibleDpi = 2400;

OcrCoreError core_error(OcrErrorKind kind, std::string message) {
  return OcrCoreError{kind, std::move(message)};
}

// The loader's check of a model file: a readable file with content. Whether the content is a
// model shows when the engine is built from it.
std::optional<std::string> model_file_problem(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fmt::format("{}: is a directory", path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) return fmt::format("{}: cannot be opened", path.string());
  if (in.peek() == std::ifstream::traits_type::eof()) return fmt::format("{}: file is empty", path.string());
  return std::nullopt;
}

// The engine runs one Tesseract instance per pool thread already; OpenMP teams inside each
// recognition only spin against each other (seconds per image on a busy machine). The OpenMP
// runtime reads its environment before main(), and its switches hold per thread, so each thread
// that runs Tesseract turns the teams off itself (when Tesseract brings a runtime at all).
void single_thread_openmp() {
  using SetInt = void (*)(int);
  static const auto set_threads = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  static const auto set_levels = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  thread_local bool done = false;
  if (done) return;
  done = true;
  if (set_threads != nullptr) set_threads(1);
  if (set_levels != nullptr) set_levels(0);  // also the teams that ask for a fixed size
}

// 8-bit gray of a decoded image; transparent pixels become paper white, so dark text on a
// transparent background stays dark text. Takes the image by value so its colour planes are
// released as soon as the gray copy exists.
cv::Mat flatten_to_gray(cv::Mat image) {
  if (image.depth() == CV_16U) {
    cv::Mat narrow;
    image.convertTo(narrow, CV_8U, 1.0 / 257);
    image = std::move(narrow);
  }
  if (image.channels() == 1) return image;
  if (image.channels() == 3) {
    cv::Mat gray;
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    return gray;
  }
  if (image.channels() != 4) throw cv::Exception(cv::Error::StsBadArg, "unsupported channel count", "", "", 0);
  cv::Mat gray(image.rows, image.cols, CV_8UC1);
  for (int y = 0; y < image.rows; ++y) {
    const uint8_t* in = image.ptr<uint8_t>(y);
    uint8_t* out = gray.ptr<uint8_t>(y);
    for (int x = 0; x < image.cols; ++x, in += 4) {
      const uint32_t luma = (29u * in[0] + 150u * in[1] + 77u * in[2] + 128) >> 8;  // B, G, R
      const uint32_t alpha = in[3];
      out[x] = static_cast<uint8_t>((luma * alpha + 255u * (255u - alpha) + 127) / 255);
    }
  }
  return gray;
}

// The stretch of each side that makes a page's pixels square, from the resolution the file states.
// A fax in normal mode sends 204 dots across and 98 down: read as it comes, every letter is half
// its height, its strokes across one pixel thick, and the engine reads it as a smaller font than
// it is. Stretched, the page reads as a scan at 204 dpi. Differences of a few percent (a fine-mode
// fax's 204 x 196) are left alone, as are ratios no scanner or fax makes.
constexpr double kMinSquaringRatio = 1.2;
constexpr double kMaxSquaringRatio = 4.0;

struct PixelScale {
  double across = 1.0;
  double down = 1.0;
};

PixelScale square_pixel_scale(const std::optional<Resolution>& resolution) {
  if (!resolution || resolution->across <= 0 || resolution->down <= 0) return {};
  const double higher = std::max(resolution->across, resolution->down);
  const double ratio = higher / std::min(resolution->across, resolution->down);
  if (ratio < kMinSquaringRatio || ratio > kMaxSquaringRatio) return {};
  return {higher / resolution->across, higher / resolution->down};
}

// The page as the engine will see it: 8-bit gray, alpha flattened on white, a JPEG turned by its
// EXIF orientation, and the resolution the file states (when the engine would believe it).
struct Page {
  cv::Mat gray;
  std::optional<double> dpi;
  // Black and white only, as a fax or a 1-bit scan sends it: no photographed background to read
  // as letters, and both thresholds see the same ink.
  bool bilevel = false;
  // Its darkest ink is pale gray, as faded thermal print is: the two thresholds part most there,
  // so both read the page.
  bool pale = false;
  // How far each side must stretch for square pixels (see square_pixel_scale); 1 once it has.
  PixelScale to_square;
};

// Ink darker than this in the darkest hundredth of a page's pixels: print that has not faded.
constexpr int kPaleInk = 64;

bool is_pale(const cv::Mat& gray) {
  if (gray.empty()) return false;
  int histogram[256] = {};
  for (int y = 0; y < gray.rows; ++y) {
    const uint8_t* row = gray.ptr<uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x) ++histogram[row[x]];
  }
  const uint64_t darkest = std::max<uint64_t>(1, gray.total() / 100);
  uint64_t seen = 0;
  for (int value = 0; value < kPaleInk; ++value) {
    seen += static_cast<uint64_t>(histogram[value]);
    if (seen >= darkest) return false;
  }
  return true;
}

bool is_bilevel(const cv::Mat& gray) {
  cv::Mat between;
  cv::inRange(gray, cv::Scalar(1), cv::Scalar(254), between);
  return cv::countNonZero(between) == 0;
}

std::expected<Page, OcrCoreError> decode_page(std::string_view bytes) {
  const ImageFormat format = sniff_format(bytes);
  if (format == ImageFormat::unknown)
    return std::unexpected(
        core_error(OcrErrorKind::image_decode, "unsupported image format (PNG, JPEG, TIFF or WebP)"));
  // The size is known before decoding so that memory is reserved for what will be decoded.
  const std::optional<PixelSize> size = header_pixel_size(bytes);
  if (!size)
    return std::unexpected(core_error(OcrErrorKind::image_decode, "the image's size cannot be read from its header"));
  if (size->pixels() > kMaxDecodedPixels)
    return std::unexpected(
        core_error(OcrErrorKind::image_decode,
                   fmt::format("image of {}x{} pixels exceeds the decoding memory limit", size->width, size->height)));
  // Without transparency the decoder writes gray directly (a JPEG with its EXIF orientation
  // applied); otherwise the alpha plane is kept until it is flattened.
  const int flags = may_have_alpha(bytes) ? cv::IMREAD_UNCHANGED : cv::IMREAD_GRAYSCALE;
  Page page;
  try {
    cv::Mat input(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    cv::Mat decoded = cv::imdecode(input, flags);
    if (decoded.empty())
      return std::unexpected(core_error(OcrErrorKind::image_decode, "the image data is corrupt or too large"));
    if (decoded.total() != size->pixels())
      return std::unexpected(core_error(OcrErrorKind::image_decode, "the image's size differs from its header"));
    page.gray = flatten_to_gray(std::move(decoded));
    page.bilevel = is_bilevel(page.gray);
    page.pale = !page.bilevel && is_pale(page.gray);
  } catch (const cv::Exception& e) {
    return std::unexpected(core_error(OcrErrorKind::image_decode, e.what()));
  }
  const std::optional<Resolution> resolution = stated_resolution(bytes);
  page.to_square = square_pixel_scale(resolution);
  // Once the pixels are square the page has the higher of its two resolutions both ways.
  if (resolution) page.dpi = resolution->across * page.to_square.across;
  return page;
}

// How far a page of this size must shrink to fit the recognition limits: its pixel count, and each side.
double shrink_factor(double width, double height) {
  const double pixels = width * height;
  double factor = 1.0;
  if (pixels > static_cast<double>(kMaxRecognitionPixels))
    factor = std::sqrt(static_cast<double>(kMaxRecognitionPixels) / pixels);
  const double longer = std::max(width, height);
  if (longer > kMaxRecognitionSide) factor = std::min(factor, kMaxRecognitionSide / longer);
  return factor;
}

// Stretches a page to square pixels and shrinks it beyond what recognition needs or the engine can
// take, in one resize (area averaging where it shrinks), its resolution with it. The shrink keeps
// the aspect ratio, so a long strip may end up a few pixels high; the engine reads such a strip as
// it is.
void fit_recognition_limits(Page& page) {
  const double width = page.gray.cols * page.to_square.across, height = page.gray.rows * page.to_square.down;
  const double factor = std::min(1.0, shrink_factor(width, height));
  // Rounded to the nearest pixel (30000/65000 of 65000 is 29999.99...), never past the side limit.
  auto sized = [&](double side) {
    return std::clamp(static_cast<int>(std::lround(side * factor)), 1, kMaxRecognitionSide);
  };
  const cv::Size size(sized(width), sized(height));
  page.to_square = {};
  if (size == page.gray.size()) return;
  const bool shrinks = size.width <= page.gray.cols && size.height <= page.gray.rows;
  cv::Mat resized;
  cv::resize(page.gray, resized, size, 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
  page.gray = std::move(resized);
  if (page.dpi) *page.dpi *= factor;
}

std::string_view trim(std::string_view text) {
  // Tesseract output is UTF-8; the white space it produces is ASCII (and the no-break space).
  auto is_space = [](std::string_view s, size_t at, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    len = 1;
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    if (c == 0xc2 && at + 1 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0xa0) {
      len = 2;
      return true;
    }
    return false;
  };
  size_t begin = 0, len = 0;
  while (begin < text.size() && is_space(text, begin, len)) begin += len;
  size_t end = text.size();
  while (end > begin) {
    unsigned char c = static_cast<unsigned char>(text[end - 1]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      --end;
    } else if (c == 0xa0 && end - begin >= 2 && static_cast<unsigned char>(text[end - 2]) == 0xc2) {
      end -= 2;
    } else {
      break;
    }
  }
  return text.substr(begin, end - begin);
}

LineBox box_of(int left, int top, int right, int bottom) {
  return {left, top, right - left, bottom - top};
}

}  // namespace

class OcrEngine {
 public:
  // `languages`: the model names, the primary (recognition) model first.
  OcrEngine(std::string datapath, std::vector<std::string> languages)
      : datapath_(std::move(datapath)), languages_(std::move(languages)), max_instances_(recognition_thread_count()) {}

  std::expected<std::unique_ptr<tesseract::TessBaseAPI>, OcrCoreError> build_instance() const {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(datapath_.c_str(), joined_languages().c_str(), tesseract::OEM_LSTM_ONLY) != 0)
      return std::unexpected(
          core_error(OcrErrorKind::engine_init, fmt::format("the model {} cannot be initialised", languages_.front())));
    // A second model that fails to load is only reported on standard error; the engine would
    // carry on without it.
    std::vector<std::string> loaded;
    api->GetLoadedLanguagesAsVector(&loaded);
    for (const std::string& language : languages_) {
      if (std::find(loaded.begin(), loaded.end(), language) == loaded.end())
        return std::unexpected(
            core_error(OcrErrorKind::engine_init, fmt::format("the model {} cannot be initialised", language)));
    }
    // Its notes on every page ("Estimating resolution as ...") would fill standard error; errors
    // of a run come back as results.
    api->SetVariable("debug_file", "/dev/null");
    // A local (Sauvola) threshold: on a photographed page lit unevenly, one global threshold turns
    // the darker part of the paper black with its text, and the page reads as empty.
    api->SetVariable("thresholding_method", kLocalThreshold);
    // One column: a receipt's item and its amount, far apart on one row, stay one line (the
    // automatic layout splits them into two columns), while the layout analysis still sets
    // apart a region of background texture (reading the page as one block lets it swallow the
    // text rows beside it).
    api->SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
    return api;
  }

  void add_idle(std::unique_ptr<tesseract::TessBaseAPI> api) {
    std::lock_guard lock(mutex_);
    ++created_;
    idle_.push_back(std::move(api));
  }

  // An instance for one run: an idle one, a new one while fewer than max_instances_ exist, else wait.
  std::expected<std::unique_ptr<tesseract::TessBaseAPI>, OcrCoreError> acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!idle_.empty()) {
        auto api = std::move(idle_.back());
        idle_.pop_back();
        return api;
      }
      if (created_ < max_instances_) {
        ++created_;
        lock.unlock();  // building an instance takes a while; others may use idle ones meanwhile
        auto api = build_instance();
        if (!api) {
          lock.lock();
          --created_;
          available_.notify_one();
        }
        return api;
      }
      available_.wait(lock);
    }
  }

  void release(std::unique_ptr<tesseract::TessBaseAPI> api) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(api));
    }
    available_.notify_one();
  }

 private:
  std::string joined_languages() const { return fmt::format("{}", fmt::join(languages_, "+")); }

  const std::string datapath_;
  const std::vector<std::string> languages_;
  const unsigned max_instances_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;  // guarded by mutex_
  unsigned created_ = 0;                                       // guarded by mutex_
};

namespace {

// An instance leased from the pool for one run, cleared and given back at the end.
class LeasedInstance {
 public:
  LeasedInstance(OcrEngine& engine, std::unique_ptr<tesseract::TessBaseAPI> api)
      : engine_(engine), api_(std::move(api)) {}
  ~LeasedInstance() {
    api_->Clear();
    engine_.release(std::move(api_));
  }
  LeasedInstance(const LeasedInstance&) = delete;
  LeasedInstance& operator=(const LeasedInstance&) = delete;
  tesseract::TessBaseAPI& operator*() { return *api_; }

 private:
  OcrEngine& engine_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

struct LineWords {
  std::string text;  // the words joined by one space
  float mean_confidence = 0;
};

// The line's words, from the iterator standing on the line's first word.
LineWords read_line_words(tesseract::ResultIterator& it) {
  LineWords line;
  float confidence_sum = 0;
  int words = 0;
  do {
    std::unique_ptr<char[]> word(it.GetUTF8Text(tesseract::RIL_WORD));
    confidence_sum += it.Confidence(tesseract::RIL_WORD);
    ++words;
    std::string_view trimmed = word ? trim(word.get()) : std::string_view();
    if (!trimmed.empty()) {
      if (!line.text.empty()) line.text.push_back(' ');
      line.text += trimmed;
    }
    if (it.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)) break;
  } while (it.Next(tesseract::RIL_WORD));
  line.mean_confidence = confidence_sum / static_cast<float>(words);
  return line;
}

// Every line of the engine's last run that holds text, with its mean word confidence.
std::vector<ScoredLine> read_scored_lines(tesseract::TessBaseAPI& api) {
  std::vector<ScoredLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_TEXTLINE)) return lines;
  do {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
    LineWords line = read_line_words(*it);
    if (!line.text.empty())
      lines.push_back({{std::move(line.text), box_of(left, top, right, bottom)}, line.mean_confidence});
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return lines;
}

// An amount as receipts print it: digits, a comma or point, two digits ("4,25", "1.234,56").
bool holds_amount(std::string_view text) {
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (size_t i = 1; i + 2 < text.size(); ++i) {
    if ((text[i] == ',' || text[i] == '.') && digit(i - 1) && digit(i + 1) && digit(i + 2) && !digit(i + 3))
      return true;
  }
  return false;
}

// A date as pages print it: one or two digits, a separator, one or two digits, the same separator
// and two or four digits ("08/03/2025", "5-3-24").
bool holds_date(std::string_view text) {
  auto digits_at = [&](size_t i) {
    size_t n = 0;
    while (i + n < text.size() && text[i + n] >= '0' && text[i + n] <= '9') ++n;
    return n;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') continue;  // only from the start of a run
    const size_t day = digits_at(i);
    if (day < 1 || day > 2 || i + day >= text.size()) continue;
    const char separator = text[i + day];
    if (separator != '-' && separator != '/' && separator != '.') continue;
    const size_t month = digits_at(i + day + 1);
    const size_t at_year = i + day + 1 + month;
    if (month < 1 || month > 2 || at_year >= text.size() || text[at_year] != separator) continue;
    const size_t year = digits_at(at_year + 1);
    if (year == 2 || year == 4) return true;
  }
  return false;
}

// Whether a line is text worth answering: trusted enough, or holding an amount or a date (texture
// read as letters gives no such pattern, while short amount lines, and the date line of a fax,
// score low).
bool is_kept(const ScoredLine& line, float min_confidence) {
  return line.confidence >= min_confidence || holds_amount(line.line.text) || holds_date(line.line.text);
}

// The two readings of one page merged line by line: each line of the first reading that the
// engine barely trusts is replaced by the same line of the second when that one scores higher;
// a trusted line of the second that the first did not find at all joins in its place from the top.
std::vector<ScoredLine> merge_readings(std::vector<ScoredLine> first, const std::vector<ScoredLine>& second,
                                       float min_confidence) {
  std::vector<ScoredLine> missing;
  for (const ScoredLine& other : second) {
    bool found = false;
    for (ScoredLine& line : first) {
      if (!same_line(line.line.bbox, other.line.bbox)) continue;
      found = true;
      if (line.confidence < min_confidence && other.confidence > line.confidence) line = other;
    }
    if (!found && other.confidence >= min_confidence) missing.push_back(other);
  }
  for (ScoredLine& line : missing) {
    auto below = std::find_if(first.begin(), first.end(),
                              [&](const ScoredLine& kept) { return kept.line.bbox.y > line.line.bbox.y; });
    first.insert(below, std::move(line));
  }
  return first;
}

// How much of a page the engine read and how sure it is: the confidence of every line weighted by
// its length. A reading that lost text, or that reads specks where the other reads words, gives
// less.
double confident_characters(const std::vector<ScoredLine>& lines) {
  double sum = 0;
  for (const ScoredLine& line : lines) sum += static_cast<double>(line.confidence) * line.line.text.size();
  return sum;
}

std::vector<RecognisedLine> kept_lines(std::vector<ScoredLine> scored, float min_confidence) {
  std::vector<RecognisedLine> lines;
  for (ScoredLine& line : scored)
    if (is_kept(line, min_confidence)) lines.push_back(std::move(line.line));
  return lines;
}

bool any_untrusted(const std::vector<ScoredLine>& lines, float min_confidence) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const ScoredLine& line) { return line.confidence < min_confidence; });
}

// The two thresholds' readings as one, before the filter: the global one whole where it reads the
// page better (faded print: mending the local reading line by line keeps the lines it lost lost),
// else the local one with its untrusted lines mended from the global one.
std::vector<ScoredLine> combined_readings(std::vector<ScoredLine> local, const std::vector<ScoredLine>* global,
                                          float min_confidence) {
  if (global != nullptr && confident_characters(*global) > confident_characters(local)) return *global;
  if (global != nullptr && !global->empty() && any_untrusted(local, min_confidence))
    local = merge_readings(std::move(local), *global, min_confidence);
  return local;
}

// One reading of the page with the given threshold method; false when the engine failed.
bool read_page(tesseract::TessBaseAPI& api, const Page& page, const char* threshold_method) {
  api.SetVariable("thresholding_method", threshold_method);
  api.SetImage(page.gray.data, page.gray.cols, page.gray.rows, 1, static_cast<int>(page.gray.step));
  if (page.dpi && *page.dpi >= kMinCredibleDpi && *page.dpi <= kMaxCredibleDpi)
    api.SetSourceResolution(static_cast<int>(std::lround(*page.dpi)));
  return api.Recognize(nullptr) == 0;
}

// How much of a page to read: the local reading alone, the global one too when the local one
// gave a line barely trusted, or both whatever the local one gave (for measuring the filter).
enum class SecondReading { when_untrusted, always };

// The page as the engine reads it: gray, within the engine's limits; false when it is too thin
// to hold a line.
std::expected<bool, OcrCoreError> fit_for_engine(Page& page) {
  try {
    // A step may hand back colour (the engine reads gray) or a larger canvas (a turned page).
    if (page.gray.channels() != 1) page.gray = flatten_to_gray(std::move(page.gray));
    fit_recognition_limits(page);
  } catch (const cv::Exception& e) {
    return std::unexpected(core_error(OcrErrorKind::image_decode, std::string("to_gray: ") + e.what()));
  }
  return std::min(page.gray.cols, page.gray.rows) >= kMinTextSide;
}

// The page blurred by about one printer dot (a thermal printer's 203 dpi dot at the page's resolution).
cv::Mat softened(const cv::Mat& gray, const std::optional<double>& dpi) {
  const double sigma =
      dpi && *dpi >= kMinCredibleDpi && *dpi <= kMaxCredibleDpi ? std::clamp(*dpi / 200.0, 0.5, 3.0) : 1.0;
  cv::Mat soft;
  cv::GaussianBlur(gray, soft, cv::Size(), sigma);
  return soft;
}

// A dotted receipt font (a thermal or impact printer's dot grid) reads as broken strokes, which the
// engine barely trusts and misreads ("Bpekhandel", "2925" for "2025"); with its dots run together
// by a light blur it reads as solid type. Such a receipt printed straight to a file is black and
// white only, as a fax is. The blurred reading replaces the first when it scores higher over the
// whole page; on solid type it scores lower, as its edges only get softer. The reading not taken
// is kept, since a line it read right may still be chosen on its own. True when the blurred
// reading was taken.
bool take_softened_if_better(tesseract::TessBaseAPI& api, const Page& page, PageReadings& readings) {
  Page soft{softened(page.gray, page.dpi), page.dpi, page.bilevel, page.pale};
  if (!read_page(api, soft, kLocalThreshold)) return false;
  std::vector<ScoredLine> lines = read_scored_lines(api);
  const bool taken = confident_characters(lines) > confident_characters(readings.local);
  if (taken) std::swap(readings.local, lines);
  readings.other_local.push_back(std::move(lines));
  return taken;
}

// How much the page is enlarged for a further reading of a dotted font, and up to which size: a
// till receipt at up to 300 dpi. An A4 page that reads better blurred (a fax, a 1-bit scan) gains
// nothing measurable from it and takes about a fifth longer with it.
constexpr double kEnlargement = 1.5;
constexpr int kMaxEnlargedPixels = 2'000'000;
// At twice its size a dotted font's date line can read as a date where no other reading gives one
// ("3 juni 2625" where the others read "3 sunt 2025" and "3 junit 2625"); its amounts are no
// better, and a misread one can match another line's by chance (a VAT table's row taken for the
// total), so only its date lines are offered.
constexpr double kDateEnlargement = 2.0;

// The page enlarged and then blurred by about one printer dot at that size, read with the local
// threshold; its line boxes are given in the page's own pixels, so its lines align with the other
// readings'.
std::vector<ScoredLine> enlarged_reading(tesseract::TessBaseAPI& api, const Page& page, double enlargement) {
  cv::Mat enlarged;
  cv::resize(page.gray, enlarged, cv::Size(), enlargement, enlargement, cv::INTER_CUBIC);
  std::optional<double> dpi = page.dpi;
  if (dpi) *dpi *= enlargement;
  Page large{softened(enlarged, dpi), dpi, page.bilevel, page.pale};
  enlarged.release();  // four times the page at twice its size, not needed while the engine reads
  if (!read_page(api, large, kLocalThreshold)) return {};
  std::vector<ScoredLine> lines = read_scored_lines(api);
  auto back = [&](int32_t pixels) { return static_cast<int32_t>(std::lround(pixels / enlargement)); };
  for (ScoredLine& line : lines) {
    LineBox& box = line.line.bbox;
    box = {back(box.x), back(box.y), back(box.width), back(box.height)};
  }
  return lines;
}

// A dotted font read blurred still misreads some digits with confidence ("419,01" for "819,01"),
// and the engine misreads other digits of it at another size: the page enlarged by half gives a
// third version of each line to choose from, and enlarged to twice its size a version of its
// date lines.
void add_enlarged_readings(tesseract::TessBaseAPI& api, const Page& page, PageReadings& readings) {
  if (page.gray.total() > static_cast<size_t>(kMaxEnlargedPixels)) return;
  readings.other_local.push_back(enlarged_reading(api, page, kEnlargement));
  std::vector<ScoredLine> dates = enlarged_reading(api, page, kDateEnlargement);
  std::erase_if(dates, [](const ScoredLine& line) { return !holds_calendar_date(line.line.text); });
  if (!dates.empty()) readings.other_local.push_back(std::move(dates));
}

std::expected<PageReadings, OcrCoreError> read_scored(OcrEngine& engine, Page page, SecondReading second) {
  auto fit = fit_for_engine(page);
  if (!fit) return std::unexpected(fit.error());
  if (!*fit) return PageReadings{};
  single_thread_openmp();
  auto leased = engine.acquire();
  if (!leased) return std::unexpected(core_error(OcrErrorKind::inference, "prepare: " + leased.error().display()));
  LeasedInstance api(engine, std::move(*leased));
  try {
    // The local threshold reads unevenly lit photos; right under a ruled line or in heavy noise it
    // can turn a line into specks the engine barely trusts, where the global one reads it right.
    if (!read_page(*api, page, kLocalThreshold))
      return std::unexpected(core_error(OcrErrorKind::inference, "recognize: the page could not be read"));
    PageReadings readings{read_scored_lines(*api), {}};
    // Only a page whose blurred reading reads better (a dotted font) is read again enlarged: solid
    // type, and every page the engine trusts throughout, costs no more.
    if (any_untrusted(readings.local, kMinLineConfidence) && take_softened_if_better(*api, page, readings))
      add_enlarged_readings(*api, page, readings);
    // On black and white the global threshold finds the same ink.
    const bool again = second == SecondReading::always || page.pale ||
                       (!page.bilevel && any_untrusted(readings.local, kMinLineConfidence));
    if (again && read_page(*api, page, kGlobalThreshold)) readings.global = read_scored_lines(*api);
    return readings;
  } catch (const std::exception& e) {
    return std::unexpected(core_error(OcrErrorKind::inference, std::string("recognize: ") + e.what()));
  }
}

std::expected<std::vector<RecognisedLine>, OcrCoreError> recognise(OcrEngine& engine, Page page) {
  const bool bilevel = page.bilevel;
  auto readings = read_scored(engine, std::move(page), SecondReading::when_untrusted);
  if (!readings) return std::unexpected(readings.error());
  // Black and white holds no photographed background that could read as letters: every line the
  // engine found is kept, however little it trusts it (a fax's low lines score low throughout).
  const float min_confidence = bilevel ? 0.0f : kMinLineConfidence;
  std::vector<ScoredLine> lines = combined_readings(readings->local, &readings->global, min_confidence);
  if (!readings->global.empty() || !readings->other_local.empty()) {
    // The readings misread different digits of a poorly printed page with the same confidence;
    // which version of a line is right shows in the sums of the page.
    std::vector<const std::vector<ScoredLine>*> others = {&readings->local, &readings->global};
    for (const std::vector<ScoredLine>& other : readings->other_local) others.push_back(&other);
    lines = reconcile_readings(std::move(lines), others);
  }
  return kept_lines(std::move(lines), min_confidence);
}

std::expected<Page, OcrCoreError> decode_for_recognition(std::string_view image) {
  if (image.empty()) return std::unexpected(core_error(OcrErrorKind::invalid_input, "lege afbeelding"));
  auto page = decode_page(image);
  if (!page) return std::unexpected(page.error());
  try {
    fit_recognition_limits(*page);
  } catch (const cv::Exception& e) {
    return std::unexpected(core_error(OcrErrorKind::image_decode, std::string("shrink: ") + e.what()));
  }
  return page;
}

// How well the engine reads a few lines: the mean confidence of their words, each word weighted by
// its length, and how many characters it read. Text read upside down or across its lines comes out
// as short words of low confidence, or as a few words where the page holds many.
struct ReadingScore {
  float confidence = 0.0f;
  double characters = 0.0;
  // The characters read, each counted by the engine's confidence in it.
  double confident_characters() const { return confidence * characters; }
};

ReadingScore reading_score(tesseract::TessBaseAPI& api, const cv::Mat& band, const std::optional<double>& dpi) {
  Page piece{band.isContinuous() ? band : band.clone(), dpi};
  if (!read_page(api, piece, kLocalThreshold)) return {};
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_WORD)) return {};
  double weighted = 0.0, length = 0.0;
  do {
    std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
    const double characters = word ? static_cast<double>(trim(word.get()).size()) : 0.0;
    weighted += characters * it->Confidence(tesseract::RIL_WORD);
    length += characters;
  } while (it->Next(tesseract::RIL_WORD));
  return length == 0.0 ? ReadingScore{} : ReadingScore{static_cast<float>(weighted / length), length};
}

// Below this many pixels on a side a page holds too few lines to tell which way up it is.
constexpr int kMinOrientationSide = 64;
// The band of text read both ways up: a quarter of the page's width high (about five lines of a
// receipt, a dozen of an A4 page), so telling costs two small readings, not two of the page.
constexpr int kOrientationBandShare = 4;
// How much better (in confidence points) the turned reading must score: on a page without clear
// text both readings score low and alike, and the page is left as it came.
constexpr float kMinTurnGain = 10.0f;
// A band that reads fewer characters than this either way up holds no line along it: across the
// lines of a receipt turned a quarter (two columns of ink that the line profile can take for
// lines) it reads a few marks, "I" or "-", that can score high.
constexpr double kMinBandCharacters = 12.0;
// A band read upright scores this or more (text the engine reads well); one read no better, as a
// dotted font's across its lines on a page whose dot grid the ink profile took for lines running
// down, does not decide alone.
constexpr float kMinBandScore = 60.0f;
// A reading of the whole page scoring below this (in confidence points) reads no text that way.
constexpr float kMinReadableScore = 40.0f;

// The whole page, its gray values stretched, read after `turns` quarter turns and after a half
// turn more: how well each way up reads.
struct WaysUp {
  int turns;
  ReadingScore upright;
  ReadingScore half_turned;
  float best() const { return std::max(upright.confidence, half_turned.confidence); }
  double most_confident_characters() const {
    return std::max(upright.confident_characters(), half_turned.confident_characters());
  }
  // The turns that read clearly better than the other way up, however poorly both read.
  std::optional<int> better_way() const {
    if (std::fabs(upright.confidence - half_turned.confidence) <= kMinTurnGain) return std::nullopt;
    return upright.confidence > half_turned.confidence ? turns : turns + 2;
  }
  // The turns that read better, when they read well and clearly better than the other way up.
  std::optional<int> clear_turns() const { return best() < kMinReadableScore ? std::nullopt : better_way(); }
};

WaysUp read_both_ways_up(tesseract::TessBaseAPI& api, const cv::Mat& stretched, const Page& page, int turns) {
  return {turns, reading_score(api, turn_quarters(stretched, turns), page.dpi),
          reading_score(api, turn_quarters(stretched, turns + 2), page.dpi)};
}

// The quarter turns (clockwise) that read best when a band of text told nothing (a faint or
// dotted font, or lines whose direction the ink misjudged): the whole page read both ways up,
// first across the lines as the ink has them, then the other way; when neither way reads clearly
// better than its opposite, the quarter turn the ink tells. The other way is taken only when it
// also reads more of the page: a dotted font read poorly across its lines still gives its hundreds
// of characters, where read along its lines a few short words ("HE", "res") can score high. Once
// the other way reads no more, the lines run as the ink has them, and of the two ways up the one
// that reads clearly better is taken even when both read poorly, as a dotted font upright does.
int best_reading_turns(tesseract::TessBaseAPI& api, const Page& page, int quarter) {
  const cv::Mat stretched = stretch_contrast(page.gray);
  const WaysUp guessed = read_both_ways_up(api, stretched, page, quarter);
  // Only a direction that reads well settles it alone: a long receipt read across its lines can
  // score in the forties on a few words either way up.
  if (guessed.best() >= kMinBandScore)
    if (auto turns = guessed.clear_turns()) return *turns;
  const WaysUp other = read_both_ways_up(api, stretched, page, quarter + 1);
  if (other.most_confident_characters() <= guessed.most_confident_characters())
    return guessed.better_way().value_or(quarter);
  if (auto turns = other.clear_turns()) return *turns;
  return quarter;
}

// The page turned upright when it came a quarter or a half turn off (a scanner or a phone gallery
// hands such pages over without saying so): the run of its lines tells across from down, and a
// band of its text read both ways up tells which of the two; when the two readings of the band
// score alike, the whole page read every way decides.
std::expected<void, OcrCoreError> turn_upright(OcrEngine& engine, Page& page) {
  if (std::min(page.gray.cols, page.gray.rows) < kMinOrientationSide) return {};
  const int quarter = text_runs_down(page.gray) ? 1 : 0;
  const cv::Mat across = quarter == 0 ? page.gray : turn_quarters(page.gray, 1);
  // The band read with its gray values stretched to the full range: faded print read as it came
  // gives the local threshold no ink upright, and the few specks it finds upside down would win.
  const cv::Mat band = stretch_contrast(
      across(densest_text_band(across, std::max(kMinOrientationSide, across.cols / kOrientationBandShare))));
  single_thread_openmp();
  auto leased = engine.acquire();
  if (!leased) return std::unexpected(core_error(OcrErrorKind::inference, "prepare: " + leased.error().display()));
  LeasedInstance api(engine, std::move(*leased));
  const ReadingScore as_is = reading_score(*api, band, page.dpi);
  const ReadingScore half_turned = reading_score(*api, turn_quarters(band, 2), page.dpi);
  const bool band_tells = std::max(as_is.characters, half_turned.characters) >= kMinBandCharacters &&
                          std::max(as_is.confidence, half_turned.confidence) >= kMinBandScore &&
                          std::fabs(half_turned.confidence - as_is.confidence) > kMinTurnGain;
  const int turns = band_tells ? quarter + (half_turned.confidence > as_is.confidence ? 2 : 0)
                               : best_reading_turns(*api, page, quarter);
  if (turns % 4 != 0) page.gray = turn_quarters(page.gray, turns);
  return {};
}

// The decoded upload after the crop and the preprocessing the switches ask for; the steps that
// changed it are added to `applied`. Straightening (deskew) first sets a page turned a quarter or
// a half upright, which takes the engine's reading of a few lines.
std::expected<Page, OcrCoreError> page_after_steps(OcrEngine& engine, std::string_view image, const StepOptions& steps,
                                                   std::vector<std::string>& applied) {
  auto page = decode_for_recognition(image);
  if (!page) return std::unexpected(page.error());
  cv::Mat& current = page->gray;
  try {
    if (steps.crop_to_roi) {
      int w0 = current.cols, h0 = current.rows;
      current = crop_image_to_roi(current);
      if (current.cols != w0 || current.rows != h0)
        applied.push_back(fmt::format("roi:{}x{}->{}x{}", w0, h0, current.cols, current.rows));
    }
    if (steps.contrast && page->pale) current = even_out_faded_ink(current);
    if (steps.deskew) {
      if (auto turned = turn_upright(engine, *page); !turned) return std::unexpected(turned.error());
    }
    if (steps.contrast || steps.denoise || steps.deskew) {
      current = preprocess_image(current, steps.contrast, steps.denoise, steps.deskew);
      applied.push_back("preprocess");
    }
  } catch (const cv::Exception& e) {
    return std::unexpected(core_error(OcrErrorKind::inference, std::string("preprocess: ") + e.what()));
  }
  return page;
}

}  // namespace

std::vector<RecognisedLine> select_lines(std::vector<ScoredLine> local, const std::vector<ScoredLine>* global,
                                         float min_confidence) {
  return kept_lines(combined_readings(std::move(local), global, min_confidence), min_confidence);
}

std::expected<PageReadings, OcrCoreError> read_both_thresholds(OcrEngine& engine, std::string_view image,
                                                               const StepOptions& steps) {
  std::vector<std::string> applied;
  auto page = page_after_steps(engine, image, steps, applied);
  if (!page) return std::unexpected(page.error());
  return read_scored(engine, std::move(*page), SecondReading::always);
}

std::expected<std::shared_ptr<OcrEngine>, OcrCoreError> load_ocr_engine(
    const std::filesystem::path& detection_model, const std::filesystem::path& recognition_model) {
  static std::once_flag quiet_opencv;
  std::call_once(quiet_opencv, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
  single_thread_openmp();
  for (const auto& path : {detection_model, recognition_model}) {
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    if (ec) return std::unexpected(core_error(OcrErrorKind::model_not_found, path.string()));
  }
  if (auto problem = model_file_problem(detection_model))
    return std::unexpected(core_error(OcrErrorKind::model_load_failed, "detection: " + *problem));
  if (auto problem = model_file_problem(recognition_model))
    return std::unexpected(core_error(OcrErrorKind::model_load_failed, "recognition: " + *problem));
  // Tesseract finds a model as <folder>/<name>.traineddata, so both must share a folder.
  const std::filesystem::path folder = recognition_model.parent_path();
  if (detection_model.parent_path() != folder || detection_model.extension() != ".traineddata" ||
      recognition_model.extension() != ".traineddata")
    return std::unexpected(
        core_error(OcrErrorKind::engine_init, "the two model files must be .traineddata files in one folder"));
  const std::string datapath = folder.empty() ? "." : folder.string();
  auto engine = std::make_shared<OcrEngine>(
      datapath, std::vector<std::string>{recognition_model.stem().string(), detection_model.stem().string()});
  auto first = engine->build_instance();  // proves the models usable before the engine is handed out
  if (!first) return std::unexpected(first.error());
  engine->add_idle(std::move(*first));
  return engine;
}

std::optional<uint64_t> estimated_recognition_bytes(std::string_view image) {
  const std::optional<PixelSize> size = header_pixel_size(image);
  if (!size || size->pixels() > kMaxDecodedPixels) return std::nullopt;
  // Decoder output per pixel, plus the gray copy made from it: gray straight from the decoder;
  // 8-bit colour with alpha and its gray; 16-bit colour with alpha and its 8-bit copy.
  const uint64_t decode_bytes_per_pixel = !may_have_alpha(image) ? 1 : may_have_wide_samples(image) ? 12 : 5;
  const PixelScale to_square = square_pixel_scale(stated_resolution(image));
  const auto squared_pixels =
      static_cast<uint64_t>(static_cast<double>(size->pixels()) * to_square.across * to_square.down);
  const uint64_t read_pixels = std::min(squared_pixels, kMaxRecognitionPixels);
  // Whether the page is read enlarged shows only once it is read, and a crop can bring a larger
  // upload under the limit, so every upload is priced for an enlarged reading of what it may become.
  const uint64_t enlarged_pixels = std::min<uint64_t>(read_pixels, kMaxEnlargedPixels);
  return std::max({size->pixels() * decode_bytes_per_pixel + read_pixels, read_pixels * kRecognitionBytesPerPixel,
                   enlarged_pixels * kEnlargedReadingBytesPerPixel});
}

std::expected<PixelSize, OcrCoreError> recognition_size(std::string_view image) {
  auto page = decode_for_recognition(image);
  if (!page) return std::unexpected(page.error());
  return PixelSize{static_cast<uint64_t>(page->gray.cols), static_cast<uint64_t>(page->gray.rows)};
}

std::string join_line_texts(const std::vector<RecognisedLine>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i].text;
  }
  return text;
}

std::expected<std::vector<RecognisedLine>, OcrCoreError> run_plain_ocr(OcrEngine& engine, std::string_view image) {
  auto page = decode_for_recognition(image);
  if (!page) return std::unexpected(page.error());
  return recognise(engine, std::move(*page));
}

std::expected<OcrOutput, OcrCoreError> run_ocr_with_options(OcrEngine& engine, std::string_view image,
                                                            const StepOptions& steps) {
  OcrOutput output;
  auto page = page_after_steps(engine, image, steps, output.applied_steps);
  if (!page) return std::unexpected(page.error());
  auto lines = recognise(engine, std::move(*page));
  if (!lines) return std::unexpected(lines.error());
  output.lines = std::move(*lines);
  output.text = join_line_texts(output.lines);
  if (steps.postprocess) {
    output.text = postprocess_text(output.text);
    output.applied_steps.push_back("postprocess");
  }
  return output;
}

}  // namespace pirvo
