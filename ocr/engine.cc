// The engine on Tesseract 5 (LSTM models loaded from memory) and OpenCV decoding.
// The detection model finds text lines and their word boxes by layout analysis; the recognition
// model reads each line rectangle as a single line.
#include "engine.h"

#include "postprocess.h"
#include "preprocessing.h"
#include "roi.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>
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

namespace {

// Decoding is refused when the pixels alone would need more than this.
constexpr uint64_t kDecodeMemoryLimit = 512ull * 1024 * 1024;
constexpr uint64_t kBytesPerPixel = 4;

struct ModelPair {
  tesseract::TessBaseAPI detection;
  tesseract::TessBaseAPI recognition;
};

OcrCoreError core_error(OcrErrorKind kind, std::string message) { return OcrCoreError{kind, std::move(message)}; }

std::expected<std::string, std::string> read_model_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::unexpected(fmt::format("{}: is a directory", path.string()));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("{}: cannot be opened", path.string()));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(fmt::format("{}: read error", path.string()));
  if (data.empty()) return std::unexpected(fmt::format("{}: file is empty", path.string()));
  if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::unexpected(fmt::format("{}: file is too large", path.string()));
  return data;
}

bool init_from_memory(tesseract::TessBaseAPI& api, const std::string& data, const char* language) {
  return api.Init(data.data(), static_cast<int>(data.size()), language, tesseract::OEM_LSTM_ONLY, nullptr, 0,
                  nullptr, nullptr, false, nullptr) == 0;
}

uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t le16(const unsigned char* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t le24(const unsigned char* p) { return le16(p) | (uint32_t{p[2]} << 16); }

enum class ImageFormat { png, jpeg, tiff, webp, unknown };

ImageFormat sniff_format(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::png;
  if (starts("\xff\xd8\xff")) return ImageFormat::jpeg;
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return ImageFormat::tiff;
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return ImageFormat::webp;
  return ImageFormat::unknown;
}

// The pixel size the header claims, where it can be read cheaply; {0, 0} when unknown (OpenCV's
// own pixel limit then still applies).
std::pair<uint64_t, uint64_t> header_size(std::string_view bytes, ImageFormat format) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  switch (format) {
    case ImageFormat::png:
      if (n >= 24) return {be32(p + 16), be32(p + 20)};
      break;
    case ImageFormat::jpeg: {
      size_t i = 2;
      while (i + 9 < n) {
        if (p[i] != 0xff) {
          ++i;
          continue;
        }
        unsigned marker = p[i + 1];
        if (marker == 0xff) {
          ++i;
          continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
          i += 2;
          continue;
        }
        size_t length = (size_t{p[i + 2]} << 8) | p[i + 3];
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
          return {(uint64_t{p[i + 7]} << 8) | p[i + 8], (uint64_t{p[i + 5]} << 8) | p[i + 6]};
        i += 2 + length;
      }
      break;
    }
    case ImageFormat::webp:
      if (n >= 30 && bytes.substr(12, 4) == "VP8X") return {le24(p + 24) + 1ull, le24(p + 27) + 1ull};
      if (n >= 30 && bytes.substr(12, 4) == "VP8 ") return {le16(p + 26) & 0x3fff, le16(p + 28) & 0x3fff};
      if (n >= 25 && bytes.substr(12, 4) == "VP8L") {
        uint32_t bits = p[21] | (uint32_t{p[22]} << 8) | (uint32_t{p[23]} << 16) | (uint32_t{p[24]} << 24);
        return {(bits & 0x3fff) + 1ull, ((bits >> 14) & 0x3fff) + 1ull};
      }
      break;
    case ImageFormat::tiff: {
      if (n < 8) break;
      bool little = p[0] == 'I';
      auto u16 = [&](size_t at) -> uint32_t {
        return little ? (uint32_t{p[at]} | (uint32_t{p[at + 1]} << 8)) : ((uint32_t{p[at]} << 8) | p[at + 1]);
      };
      auto u32 = [&](size_t at) -> uint32_t {
        return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
      };
      size_t ifd = u32(4);
      if (ifd + 2 > n) break;
      uint32_t count = u16(ifd);
      uint64_t width = 0, height = 0;
      for (uint32_t k = 0; k < count && ifd + 2 + (k + 1) * 12 <= n; ++k) {
        size_t entry = ifd + 2 + k * 12;
        uint32_t tag = u16(entry), type = u16(entry + 2);
        uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        if (tag == 256) width = value;
        if (tag == 257) height = value;
      }
      return {width, height};
    }
    case ImageFormat::unknown: break;
  }
  return {0, 0};
}

// The engine runs one Tesseract pair per pool thread already; OpenMP teams inside each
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

std::expected<cv::Mat, OcrCoreError> decode_image(std::string_view bytes) {
  ImageFormat format = sniff_format(bytes);
  if (format == ImageFormat::unknown)
    return std::unexpected(core_error(OcrErrorKind::image_decode, "unsupported image format (PNG, JPEG, TIFF or WebP)"));
  auto [width, height] = header_size(bytes, format);
  if (width != 0 && height != 0 && width * height > kDecodeMemoryLimit / kBytesPerPixel)
    return std::unexpected(core_error(
        OcrErrorKind::image_decode, fmt::format("image of {}x{} pixels exceeds the decoding memory limit", width, height)));
  cv::Mat decoded;
  try {
    cv::Mat input(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    decoded = cv::imdecode(input, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  } catch (const cv::Exception& e) {
    return std::unexpected(core_error(OcrErrorKind::image_decode, e.what()));
  }
  if (decoded.empty())
    return std::unexpected(core_error(OcrErrorKind::image_decode, "the image data is corrupt or too large"));
  return decoded;
}

int32_t saturate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

struct WordRect {
  float left, top, right, bottom;
};

struct DetectedLine {
  std::vector<WordRect> words;
  int left, top, right, bottom;  // the line rectangle from layout analysis
};

LineBox box_of(const std::vector<WordRect>& words) {
  if (words.empty()) return {};
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const WordRect& w : words) {
    for (float x : {w.left, w.right}) {
      min_x = std::isnan(min_x) ? x : std::min(min_x, x);
      max_x = std::isnan(max_x) ? x : std::max(max_x, x);
    }
    for (float y : {w.top, w.bottom}) {
      min_y = std::isnan(min_y) ? y : std::min(min_y, y);
      max_y = std::isnan(max_y) ? y : std::max(max_y, y);
    }
  }
  return {saturate(min_x), saturate(min_y), saturate(max_x - min_x), saturate(max_y - min_y)};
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

}  // namespace

class OcrEngine {
 public:
  OcrEngine(std::string detection, std::string recognition)
      : detection_data_(std::move(detection)),
        recognition_data_(std::move(recognition)),
        max_pairs_(std::max(1u, std::thread::hardware_concurrency())) {}

  std::expected<std::unique_ptr<ModelPair>, OcrCoreError> build_pair() const {
    auto pair = std::make_unique<ModelPair>();
    if (!init_from_memory(pair->detection, detection_data_, "eng"))
      return std::unexpected(core_error(OcrErrorKind::engine_init, "the detection model cannot be initialised"));
    if (!init_from_memory(pair->recognition, recognition_data_, "nld"))
      return std::unexpected(core_error(OcrErrorKind::engine_init, "the recognition model cannot be initialised"));
    pair->detection.SetPageSegMode(tesseract::PSM_AUTO);
    pair->recognition.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    return pair;
  }

  void add_idle(std::unique_ptr<ModelPair> pair) {
    std::lock_guard lock(mutex_);
    ++created_;
    idle_.push_back(std::move(pair));
  }

  // A pair for one run: an idle one, a new one while fewer than max_pairs_ exist, else wait.
  std::expected<std::unique_ptr<ModelPair>, OcrCoreError> acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!idle_.empty()) {
        auto pair = std::move(idle_.back());
        idle_.pop_back();
        return pair;
      }
      if (created_ < max_pairs_) {
        ++created_;
        lock.unlock();  // building a pair takes a while; others may use idle ones meanwhile
        auto pair = build_pair();
        if (!pair) {
          lock.lock();
          --created_;
          available_.notify_one();
        }
        return pair;
      }
      available_.wait(lock);
    }
  }

  void release(std::unique_ptr<ModelPair> pair) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(pair));
    }
    available_.notify_one();
  }

 private:
  const std::string detection_data_;    // constant after construction
  const std::string recognition_data_;  // constant after construction
  const unsigned max_pairs_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<ModelPair>> idle_;  // guarded by mutex_
  unsigned created_ = 0;                          // guarded by mutex_
};

namespace {

std::expected<std::vector<RecognisedLine>, OcrCoreError> recognise(OcrEngine& engine, const cv::Mat& bgr) {
  cv::Mat rgb;
  try {
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  } catch (const cv::Exception& e) {
    return std::unexpected(core_error(OcrErrorKind::image_decode, std::string("to_rgb: ") + e.what()));
  }
  single_thread_openmp();
  auto leased = engine.acquire();
  if (!leased) return std::unexpected(core_error(OcrErrorKind::inference, "prepare: " + leased.error().display()));
  std::unique_ptr<ModelPair> pair = std::move(*leased);
  struct Return {
    OcrEngine& engine;
    std::unique_ptr<ModelPair>& pair;
    ~Return() {
      pair->detection.Clear();
      pair->recognition.Clear();
      engine.release(std::move(pair));
    }
  } give_back{engine, pair};

  std::vector<DetectedLine> detected;
  try {
    for (tesseract::TessBaseAPI* api : {&pair->detection, &pair->recognition}) {
      api->SetImage(rgb.data, rgb.cols, rgb.rows, 3, static_cast<int>(rgb.step));
      api->SetSourceResolution(300);
    }
    std::unique_ptr<tesseract::PageIterator> it(pair->detection.AnalyseLayout());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
      it->Begin();
      do {
        DetectedLine line{};
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom)) continue;
        do {
          int l, t, r, b;
          if (it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
            line.words.push_back({static_cast<float>(l), static_cast<float>(t), static_cast<float>(r),
                                  static_cast<float>(b)});
          if (it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)) break;
        } while (it->Next(tesseract::RIL_WORD));
        detected.push_back(std::move(line));
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
  } catch (const std::exception& e) {
    return std::unexpected(core_error(OcrErrorKind::inference, std::string("detect: ") + e.what()));
  }

  std::vector<RecognisedLine> lines;
  try {
    constexpr int kPad = 4;
    for (const DetectedLine& line : detected) {
      int left = std::max(0, line.left - kPad), top = std::max(0, line.top - kPad);
      int right = std::min(rgb.cols, line.right + kPad), bottom = std::min(rgb.rows, line.bottom + kPad);
      if (right <= left || bottom <= top) continue;
      pair->recognition.SetRectangle(left, top, right - left, bottom - top);
      std::unique_ptr<char[]> raw(pair->recognition.GetUTF8Text());
      if (!raw) continue;  // no result for this line
      std::string_view text = trim(raw.get());
      if (text.empty()) continue;
      lines.push_back({std::string(text), box_of(line.words)});
    }
  } catch (const std::exception& e) {
    return std::unexpected(core_error(OcrErrorKind::inference, std::string("recognize: ") + e.what()));
  }
  return lines;
}

}  // namespace

std::expected<std::shared_ptr<OcrEngine>, OcrCoreError> load_ocr_engine(const std::filesystem::path& detection_model,
                                                                        const std::filesystem::path& recognition_model) {
  static std::once_flag quiet_opencv;
  std::call_once(quiet_opencv, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
  single_thread_openmp();
  for (const auto& path : {detection_model, recognition_model}) {
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    if (ec) return std::unexpected(core_error(OcrErrorKind::model_not_found, path.string()));
  }
  auto detection = read_model_file(detection_model);
  if (!detection) return std::unexpected(core_error(OcrErrorKind::model_load_failed, "detection: " + detection.error()));
  auto recognition = read_model_file(recognition_model);
  if (!recognition)
    return std::unexpected(core_error(OcrErrorKind::model_load_failed, "recognition: " + recognition.error()));
  auto engine = std::make_shared<OcrEngine>(std::move(*detection), std::move(*recognition));
  auto first = engine->build_pair();  // proves the models usable before the engine is handed out
  if (!first) return std::unexpected(first.error());
  engine->add_idle(std::move(*first));
  return engine;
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
  if (image.empty()) return std::unexpected(core_error(OcrErrorKind::invalid_input, "lege afbeelding"));
  auto decoded = decode_image(image);
  if (!decoded) return std::unexpected(decoded.error());
  return recognise(engine, *decoded);
}

std::expected<OcrOutput, OcrCoreError> run_ocr_with_options(OcrEngine& engine, std::string_view image,
                                                            const StepOptions& steps) {
  if (image.empty()) return std::unexpected(core_error(OcrErrorKind::invalid_input, "lege afbeelding"));
  auto decoded = decode_image(image);
  if (!decoded) return std::unexpected(decoded.error());
  cv::Mat current = std::move(*decoded);
  OcrOutput output;
  try {
    if (steps.crop_to_roi) {
      int w0 = current.cols, h0 = current.rows;
      current = crop_image_to_roi(current);
      if (current.cols != w0 || current.rows != h0)
        output.applied_steps.push_back(fmt::format("roi:{}x{}->{}x{}", w0, h0, current.cols, current.rows));
    }
    if (steps.contrast || steps.denoise || steps.deskew) {
      current = preprocess_image(current, steps.contrast, steps.denoise, steps.deskew);
      output.applied_steps.push_back("preprocess");
    }
  } catch (const cv::Exception& e) {
    return std::unexpected(core_error(OcrErrorKind::inference, std::string("preprocess: ") + e.what()));
  }
  auto lines = recognise(engine, current);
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
