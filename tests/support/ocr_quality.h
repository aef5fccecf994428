// OCR quality on a rendered test set (scripts/ocr-testset): the images with their ground truth,
// error rates against that truth, and the two readers under test started on loopback: the OCR
// service read through POST /v1/ocr, and the main program read through its extract route with
// the service as its engine. Shared by the end-to-end quality test and the quality benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/digest.h"
#include "e2e/server_process.h"
#include "json/json.h"
#include "ledger/books.h"
#include "storage/pool.h"
#include "support/stub_http_server.h"
#include "support/temp_dir.h"

namespace mendavor::testing::ocr_quality {

namespace fs = std::filesystem;

struct Fields {
  std::string date;        // YYYY-MM-DD
  std::string total;       // "945.37"
  std::string vat_amount;  // "78.06"
  std::string supplier;    // the name as printed on the first line
};

struct Sample {
  fs::path image;
  // What a reader of images alone reads: the image itself, or the pages of a PDF as the images
  // beside it (NAME-1.jpg, NAME-2.jpg, ...).
  std::vector<fs::path> pages;
  std::string document;  // "001_receipt": the same document in every variant
  std::string kind;      // receipt, invoice
  std::string variant;   // clean, rotated, photo, noise_blur, low_contrast, jpeg40, turned90, ..., fax
  std::string text;      // what is printed, one printed line a line
  Fields fields;
  bool credit_note = false;  // its amounts are negative
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.is_object() ? object.find(key) : nullptr;
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// Every image of `folder` that has its .txt and .json beside it, ordered by name.
inline std::vector<Sample> load_set(const fs::path& folder) {
  std::vector<Sample> samples;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const fs::path& truth = entry.path();
    if (truth.extension() != ".json") continue;
    auto fields = json::parse(read_file(truth));
    if (!fields) continue;
    Sample sample;
    for (const char* extension : {".png", ".jpg", ".pdf"}) {
      if (fs::exists(fs::path(truth).replace_extension(extension)))
        sample.image = fs::path(truth).replace_extension(extension);
    }
    if (sample.image.empty()) continue;
    if (sample.image.extension() == ".pdf") {
      for (int page = 1;; ++page) {
        const fs::path image = truth.parent_path() / (truth.stem().string() + "-" + std::to_string(page) + ".jpg");
        if (!fs::exists(image)) break;
        sample.pages.push_back(image);
      }
    } else {
      sample.pages = {sample.image};
    }
    sample.text = read_file(fs::path(truth).replace_extension(".txt"));
    sample.variant = string_member(*fields, "variant");
    sample.kind = string_member(*fields, "kind");
    const std::string stem = truth.stem().string();
    sample.document = stem.substr(0, stem.size() - std::min(stem.size(), sample.variant.size() + 1));
    sample.fields = {string_member(*fields, "date"), string_member(*fields, "total"),
                     string_member(*fields, "vat_amount"), string_member(*fields, "supplier")};
    const json::Value* credit = fields->find("credit_note");
    sample.credit_note = credit != nullptr && credit->is_bool() && credit->as_bool();
    samples.push_back(std::move(sample));
  }
  std::ranges::sort(samples, {}, [](const Sample& s) { return s.image; });
  return samples;
}

// ---- error rates ----

// Code points of UTF-8 text; a byte that starts no valid sequence counts as one U+FFFD.
inline std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xe  ? 3
                               : lead >> 3 == 0x1e ? 4
                                                   : 0;
    bool valid = length != 0 && i + length <= text.size();
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xc0) == 0x80;
      point = (point << 6) | (next & 0x3f);
    }
    out.push_back(valid ? point : U'\uFFFD');
    i += valid ? length : 1;
  }
  return out;
}

// The text with every run of white space (line breaks included) as one space, none at the ends.
inline std::u32string normalised_text(std::string_view text) {
  std::u32string out;
  for (char32_t c : code_points(text)) {
    const bool space = c == U' ' || (c >= U'\t' && c <= U'\r') || c == U'\u00a0';
    if (!space) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != U' ') {
      out.push_back(U' ');
    }
  }
  if (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

inline std::vector<std::u32string> words_of(std::string_view text) {
  std::vector<std::u32string> words;
  const std::u32string normal = normalised_text(text);
  for (std::size_t at = 0; at < normal.size();) {
    std::size_t end = std::min(normal.find(U' ', at), normal.size());
    words.push_back(normal.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Levenshtein distance: insertions, deletions and substitutions of one element, each costing one.
template <typename Sequence>
std::size_t edit_distance(const Sequence& from, const Sequence& to) {
  std::vector<std::size_t> previous(to.size() + 1), current(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[to.size()];
}

// Errors against the length of the truth, summed over pages (so long pages weigh more).
struct ErrorCount {
  std::size_t errors = 0;
  std::size_t length = 0;
  double rate() const { return length == 0 ? 0.0 : static_cast<double>(errors) / static_cast<double>(length); }
  ErrorCount& operator+=(const ErrorCount& other) {
    errors += other.errors;
    length += other.length;
    return *this;
  }
};

inline ErrorCount character_errors(std::string_view truth, std::string_view read) {
  const std::u32string expected = normalised_text(truth);
  return {edit_distance(expected, normalised_text(read)), expected.size()};
}

inline ErrorCount word_errors(std::string_view truth, std::string_view read) {
  const auto expected = words_of(truth);
  return {edit_distance(expected, words_of(read)), expected.size()};
}

// Word errors whatever the reading order: the words of the truth and of the reading as bags, the
// errors the larger of the words missed and the words extra (so a misread word counts once). It
// tells misread text apart from text read in another order, such as an amount column read after
// the labels beside it.
inline ErrorCount unordered_word_errors(std::string_view truth, std::string_view read) {
  std::map<std::u32string, long> balance;
  const auto expected = words_of(truth);
  for (const auto& word : expected) ++balance[word];
  for (const auto& word : words_of(read)) --balance[word];
  std::size_t missed = 0, extra = 0;
  for (const auto& [word, count] : balance) (count > 0 ? missed : extra) += static_cast<std::size_t>(std::labs(count));
  return {std::max(missed, extra), expected.size()};
}

// The printed lines a reading lost: a line of the truth is lost when fewer than half of its words
// are found in the reading (each word of the reading is found once, whatever line it is on, so a
// line read with its amount on a line of its own still counts as kept).
struct LineCount {
  std::size_t lost = 0;
  std::size_t lines = 0;
  LineCount& operator+=(const LineCount& other) {
    lost += other.lost;
    lines += other.lines;
    return *this;
  }
};

inline std::vector<std::string> lost_lines(std::string_view truth, std::string_view read) {
  std::map<std::u32string, long> unused;
  for (const auto& word : words_of(read)) ++unused[word];
  std::vector<std::string> lost;
  for (std::size_t at = 0; at < truth.size();) {
    const std::size_t end = std::min(truth.find('\n', at), truth.size());
    const std::string_view line = truth.substr(at, end - at);
    at = end + 1;
    const auto words = words_of(line);
    if (words.empty()) continue;
    std::size_t found = 0;
    for (const auto& word : words) {
      auto left = unused.find(word);
      if (left != unused.end() && left->second > 0) {
        --left->second;
        ++found;
      }
    }
    if (2 * found < words.size()) lost.emplace_back(line);
  }
  return lost;
}

inline LineCount line_count(std::string_view truth, std::string_view read) {
  LineCount count{lost_lines(truth, read).size(), 0};
  for (std::size_t at = 0; at < truth.size();) {
    const std::size_t end = std::min(truth.find('\n', at), truth.size());
    if (!words_of(truth.substr(at, end - at)).empty()) ++count.lines;
    at = end + 1;
  }
  return count;
}

// ---- fields ----

// A supplier name as compared: ASCII letters folded to lower case, digits kept, every other run
// of characters one space ("Bakkerij Jansen B.V." and "BAKKERIJ JANSEN BV" differ only in "b v").
inline std::string supplier_key(std::string_view name) {
  std::string key;
  for (char c : name) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letter_or_digit) {
      key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    } else if (!key.empty() && key.back() != ' ') {
      key.push_back(' ');
    }
  }
  if (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

struct FieldsRight {
  bool date = false, total = false, vat = false, supplier = false;
  bool all() const { return date && total && vat && supplier; }
};

// The extract route's answer against the truth: date, total and VAT exactly, the supplier guess
// equal to the printed name as supplier_key sees them.
inline FieldsRight check_fields(const Fields& truth, const json::Value& answer) {
  return {string_member(answer, "date") == truth.date, string_member(answer, "total") == truth.total,
          string_member(answer, "vat_amount") == truth.vat_amount,
          supplier_key(string_member(answer, "supplier_guess")) == supplier_key(truth.supplier)};
}

// ---- the readers ----

// One multipart/form-data part holding a file; the boundary is "OcrQualityBoundary".
inline std::string file_form(std::string_view field, std::string_view filename, std::string_view bytes) {
  std::string body = "--OcrQualityBoundary\r\nContent-Disposition: form-data; name=\"" + std::string(field) +
                     "\"; filename=\"" + std::string(filename) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  body.append(bytes);
  return body + "\r\n--OcrQualityBoundary--\r\n";
}

// POSTs a one-file form; nothing when the exchange failed.
inline std::optional<RawResponse> post_file(std::uint16_t port, std::string_view target, std::string_view field,
                                            const fs::path& image, const std::string& extra_header = "",
                                            std::chrono::seconds limit = std::chrono::seconds(300)) {
  const std::string body = file_form(field, image.filename().string(), read_file(image));
  RawClient client(port, limit);
  if (!client.connected()) return std::nullopt;
  const std::string head = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                           extra_header + "Content-Type: multipart/form-data; boundary=OcrQualityBoundary\r\n" +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (!client.send(head + body)) return std::nullopt;
  return client.read_response();
}

// The OCR service on a free loopback port, its output in `folder`.
class OcrService {
 public:
  OcrService(const fs::path& binary, const fs::path& models, const fs::path& folder)
      : port_(free_port()),
        process_(folder,
                 {{"PIRVO_BIND_ADDR", "127.0.0.1:" + std::to_string(port_)}, {"PIRVO_MODELS_DIR", models.string()}},
                 binary) {
    ready_ = process_.wait_until_listening(port_);
  }
  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  ServerProcess& process() { return process_; }

  // The text the service reads on `image` through /v1/ocr with `query` ("" for none).
  std::expected<std::string, std::string> read(const fs::path& image, std::string_view query) const {
    const std::string target = query.empty() ? "/v1/ocr" : "/v1/ocr?" + std::string(query);
    auto answer = post_file(port_, target, "image", image);
    if (!answer) return std::unexpected("no answer");
    if (answer->status != 200) return std::unexpected(std::to_string(answer->status) + " " + answer->body);
    auto body = json::parse(answer->body);
    if (!body || !body->is_object() || body->find("text") == nullptr)
      return std::unexpected("no text: " + answer->body);
    return string_member(*body, "text");
  }

 private:
  std::uint16_t port_;
  ServerProcess process_;
  bool ready_ = false;
};

// The main program on a free loopback port, with OCR on through the service use_service names.
// The extract route admits twenty calls per user in five minutes, so each call goes out under
// the session of a user of its own (users are made as they are needed).
class MainProgram {
 public:
  MainProgram(const fs::path& binary, const fs::path& folder)
      : port_(free_port()),
        database_((folder / "books.db").string()),
        process_(folder, {{"PORT", std::to_string(port_)}, {"DATABASE_URL", "sqlite:" + database_}}, binary) {
    ready_ = process_.wait_until_listening(port_);
  }
  bool ready() const { return ready_; }
  ServerProcess& process() { return process_; }

  // The extract route's answer on `image`.
  std::expected<json::Value, std::string> extract(const fs::path& image) {
    const std::string session = new_session();
    if (session.empty()) return std::unexpected("no session");
    auto answer = post_file(port_, "/api/v1/ocr/extract", "file", image, "x-session-id: " + session + "\r\n");
    if (!answer) return std::unexpected("no answer");
    if (answer->status != 200) return std::unexpected(std::to_string(answer->status) + " " + answer->body);
    auto body = json::parse(answer->body);
    if (!body || !body->is_object()) return std::unexpected("not an object: " + answer->body);
    return std::move(*body);
  }

  // OCR on, with the service at `service_url` as the engine; false when the settings were refused.
  bool use_service(const std::string& service_url) {
    auto storage = ledger::open_books("sqlite:" + database_);
    if (!storage) return false;
    const std::pair<const char*, std::string> settings[] = {
        {"ocr_enabled", "true"}, {"ocr_engine", "pirvo"}, {"pirvo_service_url", service_url}};
    for (const auto& [key, value] : settings) {
      if (!storage->pool().execute(
              "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('default', ?1, ?2)", {key, value}))
        return false;
    }
    return true;
  }

 private:
  // A bookkeeper of `default` with a session, written as the login would write them.
  std::string new_session() {
    std::lock_guard lock(users_mutex_);
    const std::string user = "u-ocr-" + std::to_string(++users_);
    const std::string session = "ocr-quality-session-" + std::to_string(users_) + "-0123456789abcdef";
    auto storage = ledger::open_books("sqlite:" + database_);
    if (!storage) return "";
    auto& pool = storage->pool();
    const bool written =
        pool.execute(
            "INSERT INTO users (id, username, password_hash, display_name, role) VALUES (?1, ?1, 'x', ?1, "
            "'Boekhouder')",
            {user}) &&
        pool.execute(
            "INSERT INTO user_groups (company_id, user_id, group_id) SELECT 'default', ?1, id FROM groups "
            "WHERE company_id = 'default' AND name = 'Boekhouder'",
            {user}) &&
        pool.execute("INSERT INTO sessions (id, user_id, expires_at) VALUES (?1, ?2, '2999-01-01T00:00:00+00:00')",
                     {crypto::sha256_hex(session), user});
    return written ? session : "";
  }

  std::uint16_t port_;
  std::string database_;
  ServerProcess process_;
  bool ready_ = false;
  std::mutex users_mutex_;  // extract calls may come from several threads
  int users_ = 0;
};

// The query the main program sends with an image: one extract call against a stub service.
inline std::string query_the_main_program_sends(const fs::path& main_binary, const fs::path& image) {
  TempDir folder;
  StubHttpServer stub(StubReply{.body = R"({"text":""})"});
  MainProgram main_program(main_binary, folder.path());
  if (!main_program.ready() || !main_program.use_service(stub.url())) return "";
  (void)main_program.extract(image);
  const auto requests = stub.requests();
  if (requests.empty()) return "";
  const std::string& target = requests.front().target;
  const std::size_t mark = target.find('?');
  return mark == std::string::npos ? "" : target.substr(mark + 1);
}

}  // namespace mendavor::testing::ocr_quality
