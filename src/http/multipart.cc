// Reading multipart/form-data bodies part by part.
#include "http/multipart.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace mendavor::http {
namespace {

// Splits a form body held in memory into parts by searching for its delimiter, without copying
// their content. multipart_boundary takes the boundary from the content type, and a
// MultipartReader built with it moves pos_ from one delimiter to the next, each later call of
// next() starting just behind the delimiter the last one found. for_each_part drives the reader
// and turns its error state into a result. join_parts_in_place builds on that, noting where each
// content lies and compacting the body only after the whole form has been read.
bool iequals(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts keep negative char values, which tolower does not accept, out of it.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The parameters of a header value after its first token: `; key=value` or `; key="quoted"`.
// Calls `visit(key, value)` for each; a malformed quoted string ends the walk with false.
template <class Visit>
bool for_each_parameter(std::string_view value, Visit&& visit) {
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos && pos < value.size()) {
    ++pos;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
    std::size_t eq = value.find('=', pos);
    std::size_t semi = value.find(';', pos);
    // No "=" before the next ";" means a bare word, which is skipped: in "; a; b=1" the walk goes
    // on at the second ";".
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      pos = semi;
      continue;
    }
    std::string_view key = trim(value.substr(pos, eq - pos));
    pos = eq + 1;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
    std::string parsed;
    if (pos < value.size() && value[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < value.size()) {
        char c = value[pos++];
        // A backslash makes the next character literal, so an escaped quote does not end the
        // quoted string.
        if (c == '\\' && pos < value.size()) {
          parsed.push_back(value[pos++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          parsed.push_back(c);
        }
      }
      if (!closed) return false;
      // The search starts behind the closing quote, so a ";" inside the quotes splits nothing.
      pos = value.find(';', pos);
    } else {
      semi = value.find(';', pos);
      parsed = std::string(trim(value.substr(pos, semi == std::string_view::npos ? value.size() - pos : semi - pos)));
      pos = semi;
    }
    visit(key, std::move(parsed));
  }
  return true;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::optional<std::string_view> content_type) {
  if (!content_type) return std::nullopt;
  std::string_view value = *content_type;
  std::string_view media = trim(value.substr(0, value.find(';')));
  if (!iequals(media, "multipart/form-data")) return std::nullopt;
  std::optional<std::string> boundary;
  bool ok = for_each_parameter(value, [&](std::string_view key, std::string parsed) {
    // The first boundary counts; a later one is ignored.
    if (iequals(key, "boundary") && !boundary) boundary = std::move(parsed);
  });
  // An unclosed quote in a later parameter voids a boundary already found.
  if (!ok || !boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

MultipartReader::MultipartReader(std::string_view body, std::string boundary, MultipartLimits limits)
    : body_(body), delimiter_("--" + std::move(boundary)), limits_(limits) {}

std::optional<MultipartPart> MultipartReader::fail(std::string text) {
  // The first text is kept, and done_ makes later calls of next() return nullopt at once.
  if (error_.empty()) error_ = std::move(text);
  done_ = true;
  return std::nullopt;
}

std::optional<MultipartPart> MultipartReader::next() {
  if (done_) return std::nullopt;
  if (!started_) {
    started_ = true;
    // The first delimiter opens the body or follows a preamble and a line break.
    if (body_.substr(0, delimiter_.size()) == delimiter_) {
      pos_ = delimiter_.size();
    } else {
      std::size_t at = body_.find("\r\n" + delimiter_);
      if (at == std::string_view::npos) return fail("no opening boundary found");
      // The 2 is the line break: with a preamble "hi" and the delimiter "--xyz", at is 2 and pos_
      // becomes 9.
      pos_ = at + 2 + delimiter_.size();
    }
  }
  // After a delimiter: "--" closes the body; otherwise optional padding and a line break.
  if (body_.substr(pos_, 2) == "--") {
    done_ = true;
    return std::nullopt;
  }
  while (pos_ < body_.size() && (body_[pos_] == ' ' || body_[pos_] == '\t')) ++pos_;
  if (body_.substr(pos_, 2) != "\r\n")
    return fail(pos_ >= body_.size() ? "incomplete body: no closing boundary" : "malformed boundary line");
  pos_ += 2;
  // Counted only after the closing delimiter is ruled out, so exactly max_parts parts still pass.
  if (++parts_ > limits_.max_parts) return fail("too many parts");

  std::size_t head_end = body_.find("\r\n\r\n", pos_);
  // A part without headers starts its content right after the boundary line.
  bool no_headers = body_.substr(pos_, 2) == "\r\n";
  if (!no_headers && head_end == std::string_view::npos) return fail("incomplete part headers");
  std::size_t head_size = no_headers ? 0 : head_end - pos_;
  if (head_size > limits_.max_head_bytes) return fail("part headers too large");

  MultipartPart part;
  std::string_view head = body_.substr(pos_, head_size);
  while (!head.empty()) {
    std::size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    // head stops short of the blank line, so its last line has no line break and ends the loop.
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail("malformed part header");
    std::string_view header_name = trim(line.substr(0, colon));
    std::string_view header_value = trim(line.substr(colon + 1));
    if (iequals(header_name, "content-disposition")) {
      bool ok = for_each_parameter(header_value, [&](std::string_view key, std::string value) {
        // A repeated parameter overwrites the earlier value.
        if (iequals(key, "name"))
          part.name = std::move(value);
        else if (iequals(key, "filename"))
          part.filename = std::move(value);
      });
      if (!ok) return fail("malformed Content-Disposition header");
    } else if (iequals(header_name, "content-type")) {
      part.content_type = std::string(header_value);
    }
  }
  // Skips the one line break of an empty head, or the two that end a header block.
  std::size_t content_start = no_headers ? pos_ + 2 : head_end + 4;

  // The line break before a delimiter belongs to the delimiter, so it is not part of the content.
  std::string closing = "\r\n" + delimiter_;
  std::size_t content_end = body_.find(closing, content_start);
  if (content_end == std::string_view::npos) {
    failed_in_content_ = true;
    failed_part_name_ = std::move(part.name);
    return fail("incomplete body: no closing boundary");
  }
  part.body = body_.substr(content_start, content_end - content_start);
  // Left just behind the delimiter, where the next call looks for the closing "--" or a line
  // break.
  pos_ = content_end + closing.size();
  return part;
}

std::expected<void, MultipartFailure> for_each_part(std::string_view body, std::string boundary,
                                                    const std::function<PartStep(const MultipartPart&)>& visit,
                                                    MultipartLimits limits) {
  MultipartReader reader(body, std::move(boundary), limits);
  while (auto part = reader.next()) {
    if (visit(*part) == PartStep::stop) return {};
  }
  // next() returns nullopt at the end and on an error alike; failed() tells them apart.
  if (!reader.failed()) return {};
  return std::unexpected(MultipartFailure{reader.error(), reader.failed_in_content(), reader.failed_part_name()});
}

std::expected<void, std::string> join_parts_in_place(std::string& body, std::string boundary, MultipartLimits limits,
                                                     const std::function<void(const MultipartPart&)>& on_part) {
  // Where each part's content lies in the body; the reader's views are given up before the body
  // is changed.
  struct Span {
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Span> contents;
  auto read = for_each_part(
      body, std::move(boundary),
      [&](const MultipartPart& part) {
        // The form is checked while it is walked, so on_part has already seen the parts before a
        // failure.
        on_part(part);
        contents.push_back({static_cast<std::size_t>(part.body.data() - body.data()), part.body.size()});
        return PartStep::read_on;
      },
      limits);
  if (!read) return std::unexpected(std::move(read.error().error));
  // Each content moves up behind the ones before it, never past where it lies.
  std::size_t joined = 0;
  for (const Span& content : contents) {
    // memmove, since source and target may overlap. Contents of 10 bytes at 50 and 5 bytes at 100
    // land at 0 and 10, and the body ends up 15 bytes long.
    std::memmove(body.data() + joined, body.data() + content.offset, content.size);
    joined += content.size;
  }
  body.resize(joined);
  return {};
}

}  // namespace mendavor::http
