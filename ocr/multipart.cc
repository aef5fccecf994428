// Streaming multipart/form-data parsing.
#include "multipart.h"

#include <algorithm>

namespace pirvo {
namespace {

// Finds the parts of a multipart body in a sliding buffer: fill appends bytes from the source,
// pos_ marks the first unused one, and compact drops what lies before it. next_part passes over
// the rest of the current part, steps across the delimiter and reads the headers; read_part
// collects the content. Both use read_content, which stops with pos_ on the delimiter and clears
// in_part_, so next_part can tell whether content is left to skip.
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kMaxHeaderBytes = 16 * 1024;

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Parameters of a header value: "type; a=b; c=\"d\"" -> calls `each(name, value)` per parameter.
template <typename Each>
std::string_view for_each_param(std::string_view value, Each each) {
  // For form-data; name="a;b" the head is form-data and the callback gets name with a;b, since a
  // semicolon inside quotes does not end the value. The head and the names are views into value,
  // so they live only as long as its bytes.
  size_t semi = value.find(';');
  std::string_view head = trim_ows(value.substr(0, semi));
  size_t pos = semi == std::string_view::npos ? value.size() : semi + 1;
  while (pos < value.size()) {
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t' || value[pos] == ';')) ++pos;
    size_t eq = value.find('=', pos);
    if (eq == std::string_view::npos) break;
    std::string_view name = trim_ows(value.substr(pos, eq - pos));
    pos = eq + 1;
    std::string param;
    if (pos < value.size() && value[pos] == '"') {
      ++pos;
      while (pos < value.size() && value[pos] != '"') {
        // The backslash is dropped and the byte after it is taken literally, so an escaped quote
        // does not end the value.
        if (value[pos] == '\\' && pos + 1 < value.size()) ++pos;
        param.push_back(value[pos++]);
      }
      if (pos < value.size()) ++pos;  // closing quote
      while (pos < value.size() && value[pos] != ';') ++pos;
    } else {
      size_t end = value.find(';', pos);
      param = std::string(trim_ows(value.substr(pos, end == std::string_view::npos ? value.npos : end - pos)));
      pos = end == std::string_view::npos ? value.size() : end;
    }
    each(name, std::move(param));
  }
  return head;
}

}  // namespace

std::optional<std::string> boundary_from_content_type(std::string_view content_type) {
  std::optional<std::string> boundary;
  std::string_view type = for_each_param(content_type, [&](std::string_view name, std::string value) {
    if (iequals(name, "boundary") && !boundary) boundary = std::move(value);
  });
  // The first boundary parameter counts and later ones are ignored; a boundary of 200 bytes still
  // passes, one of 201 does not.
  if (!iequals(type, "multipart/form-data") || !boundary || boundary->empty() || boundary->size() > 200)
    return std::nullopt;
  return boundary;
}

// The buffer starts with a line break that is not from the body, so a boundary at the very start
// of the body matches delimiter_ too. The source is held by reference and must outlive the reader.
MultipartReader::MultipartReader(BodySource& source, std::string boundary)
    : source_(source), delimiter_("\r\n--" + boundary), buffer_("\r\n") {}

// Returns the number of bytes added, 0 at the end of the body. Appending may move the buffer's
// storage, so offsets such as pos_ stay valid across a call but views into buffer_ do not.
std::expected<size_t, std::string> MultipartReader::fill() {
  char chunk[kChunk];
  auto got = source_.read(chunk, sizeof chunk);
  if (!got) return std::unexpected(std::string(kMultipartError));
  buffer_.append(chunk, *got);
  return *got;
}

void MultipartReader::compact() {
  buffer_.erase(0, pos_);
  pos_ = 0;
}

std::expected<bool, std::string> MultipartReader::need(size_t bytes) {
  while (buffer_.size() - pos_ < bytes) {
    auto got = fill();
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return false;
  }
  return true;
}

// Hands everything before the next delimiter to sink, or drops it when sink is null. The delimiter
// itself stays unread.
std::expected<void, std::string> MultipartReader::read_content(std::string* sink) {
  size_t scan = pos_;
  for (;;) {
    size_t hit = std::string_view(buffer_).find(delimiter_, scan);
    if (hit != std::string_view::npos) {
      if (sink != nullptr) sink->append(buffer_, pos_, hit - pos_);
      pos_ = hit;
      in_part_ = false;
      return {};
    }
    // The last delimiter-length-minus-one bytes may begin the delimiter: keep them.
    size_t keep_from = buffer_.size() >= delimiter_.size() ? buffer_.size() - (delimiter_.size() - 1) : 0;
    // With an 8-byte delimiter and 100 buffered bytes, keep_from is 93: the last 7 stay. If pos_
    // is already 96, max holds it there, so no byte is handed out twice.
    keep_from = std::max(keep_from, pos_);
    if (sink != nullptr) sink->append(buffer_, pos_, keep_from - pos_);
    pos_ = keep_from;
    compact();
    // compact has moved the kept bytes to the front, and they must be searched again together with
    // the new ones, as a delimiter may begin in them.
    scan = 0;
    auto got = fill();
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected(std::string(kMultipartError));  // body ended inside a part
  }
}

std::expected<std::optional<PartInfo>, std::string> MultipartReader::next_part() {
  const std::string error(kMultipartError);
  if (done_) return std::nullopt;
  if (in_part_) {
    if (auto skipped = read_content(nullptr); !skipped) return std::unexpected(skipped.error());
  }
  // pos_ is on a delimiter here, left there by the skip above or by an earlier read_part.
  pos_ += delimiter_.size();
  auto have = need(2);
  if (!have) return std::unexpected(have.error());
  if (!*have) return std::unexpected(error);
  // Two dashes right after the delimiter close the body. done_ makes later calls return nothing,
  // and whatever follows is not parsed.
  if (buffer_.compare(pos_, 2, "--") == 0) {
    done_ = true;
    return std::nullopt;
  }
  for (;;) {  // transport padding after the boundary
    have = need(1);
    if (!have) return std::unexpected(have.error());
    if (!*have) return std::unexpected(error);
    if (buffer_[pos_] != ' ' && buffer_[pos_] != '\t') break;
    ++pos_;
  }
  // The loop above made sure of one byte only, and the two bytes of the line break may arrive in
  // separate reads.
  have = need(2);
  if (!have) return std::unexpected(have.error());
  if (!*have || buffer_.compare(pos_, 2, "\r\n") != 0) return std::unexpected(error);
  pos_ += 2;
  compact();

  PartInfo info;
  size_t header_bytes = 0;
  for (;;) {
    size_t eol;
    while ((eol = buffer_.find("\r\n", pos_)) == std::string::npos) {
      // Bounds a line whose end has not arrived yet; the check on header_bytes bounds the finished
      // lines together, with their line breaks.
      if (buffer_.size() - pos_ > kMaxHeaderBytes) return std::unexpected(error);
      auto got = fill();
      if (!got) return std::unexpected(got.error());
      if (*got == 0) return std::unexpected(error);
    }
    // A view into buffer_, usable because nothing is filled until the next line is sought; what
    // goes into info is copied.
    std::string_view line(buffer_.data() + pos_, eol - pos_);
    header_bytes += line.size() + 2;
    if (header_bytes > kMaxHeaderBytes) return std::unexpected(error);
    pos_ = eol + 2;
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::unexpected(error);
    std::string_view name = trim_ows(line.substr(0, colon));
    std::string_view value = trim_ows(line.substr(colon + 1));
    if (iequals(name, "content-disposition")) {
      std::string_view kind = for_each_param(value, [&](std::string_view param, std::string param_value) {
        if (iequals(param, "name") && !info.name)
          info.name = std::move(param_value);
        else if (iequals(param, "filename") && !info.filename)
          info.filename = std::move(param_value);
      });
      if (!iequals(kind, "form-data")) return std::unexpected(error);
    } else if (iequals(name, "content-type")) {
      info.content_type = std::string(value);
    }
  }
  in_part_ = true;
  return info;
}

// Gives an empty string when there is no current part, so a second call for the same part returns
// nothing more. The content is held whole in memory; any size limit comes from the source.
std::expected<std::string, std::string> MultipartReader::read_part() {
  std::string content;
  if (!in_part_) return content;
  if (auto read = read_content(&content); !read) return std::unexpected(read.error());
  return content;
}

}  // namespace pirvo
