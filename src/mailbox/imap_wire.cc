// The IMAP response reader and tokenizer.
#include "mailbox/imap_wire.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mendavor::mailbox {
namespace {

// Turns the bytes of a ByteStream into ImapResponse values, and a response's data into tokens.
// read_response() takes lines from read_line(), which calls fill() while buffer_ holds no line
// end; after a line that ends in a literal marker it takes that many raw bytes and joins the next
// line to `rest`. These methods share buffer_ and start_, and everything before start_ is already
// taken. Tokenizer later walks `rest` and pairs markers with literals by order alone, so
// `literals` and `oversized` must keep the same length and order.
constexpr std::size_t kReadChunk = 64 * 1024;

// The size of the literal announced at the end of `line` ("... {123}" or "{123+}"), if any.
std::optional<std::size_t> literal_size(std::string_view line) {
  if (line.empty() || line.back() != '}') return std::nullopt;
  std::size_t open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);
  // Eighteen digits reach at most 10^18 - 1, which a 64-bit size_t holds, so the sum below cannot
  // wrap. "{}" and "{+}" announce no literal.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::size_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// Holds a view and a reference into the response, which must outlive it; the tokens own copies of
// their text.
class Tokenizer {
 public:
  Tokenizer(const ImapResponse& response) : text_(response.rest), response_(response) {}

  std::expected<std::vector<ImapToken>, std::string> all() {
    std::vector<ImapToken> out;
    for (;;) {
      skip_blanks();
      if (pos_ >= text_.size()) return out;
      if (text_[pos_] == ')') return std::unexpected("unbalanced ')'");
      auto token = next(0);
      if (!token) return std::unexpected(token.error());
      out.push_back(std::move(*token));
    }
  }

 private:
  static constexpr int kMaxDepth = 32;

  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  // Needs pos_ on a character that is neither a blank nor ')'; all() and list() check that first.
  std::expected<ImapToken, std::string> next(int depth) {
    char c = text_[pos_];
    if (c == '(') return list(depth);
    if (c == '"') return quoted();
    if (c == '{') return literal();
    return atom();
  }

  std::expected<ImapToken, std::string> list(int depth) {
    // list() and next() call each other, so the server's nesting is stack depth here. Depths 0 to
    // 31 pass; a 33rd nested list fails.
    if (depth >= kMaxDepth) return std::unexpected("lists nested too deep");
    ++pos_;
    ImapToken token{ImapToken::Kind::List, {}, {}, false};
    for (;;) {
      skip_blanks();
      if (pos_ >= text_.size()) return std::unexpected("unterminated list");
      if (text_[pos_] == ')') {
        ++pos_;
        return token;
      }
      auto item = next(depth + 1);
      if (!item) return item;
      token.items.push_back(std::move(*item));
    }
  }

  std::expected<ImapToken, std::string> quoted() {
    ++pos_;
    ImapToken token{ImapToken::Kind::String, {}, {}, false};
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return token;
      // Comes after the test for the closing quote, so an escaped quote counts as text and does
      // not end the string.
      if (c == '\\' && pos_ < text_.size()) c = text_[pos_++];
      token.text.push_back(c);
    }
    return std::unexpected("unterminated quoted string");
  }

  std::expected<ImapToken, std::string> literal() {
    std::size_t close = text_.find('}', pos_);
    if (close == std::string_view::npos) return std::unexpected("bad literal marker");
    pos_ = close + 1;
    // The marker's number is not read again: each marker met here takes the next literal in order.
    if (literal_index_ >= response_.literals.size()) return std::unexpected("missing literal");
    ImapToken token{
        ImapToken::Kind::String, response_.literals[literal_index_], {}, response_.oversized[literal_index_]};
    ++literal_index_;
    return token;
  }

  std::expected<ImapToken, std::string> atom() {
    std::size_t begin = pos_;
    int brackets = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '[') ++brackets;
      if (c == ']' && brackets > 0) --brackets;
      // Outside brackets a parenthesis ends the atom even without a blank: FLAGS(\Seen) gives an
      // atom, then a list.
      if (brackets == 0 && (c == ' ' || c == '(' || c == ')')) break;
      ++pos_;
    }
    if (pos_ == begin) return std::unexpected("unexpected character");
    std::string_view text = text_.substr(begin, pos_ - begin);
    if (equals_ignoring_case(text, "NIL")) return ImapToken{ImapToken::Kind::Nil, {}, {}, false};
    return ImapToken{ImapToken::Kind::Atom, std::string(text), {}, false};
  }

  std::string_view text_;
  const ImapResponse& response_;
  std::size_t pos_ = 0;
  std::size_t literal_index_ = 0;
};

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes go first because std::equal reads as many characters of `b` as `a` has. std::toupper
  // is undefined for a negative char, hence the casts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string ImapResponse::status() const {
  std::string word = rest.substr(0, rest.find(' '));
  for (std::string_view status : {"OK", "NO", "BAD", "BYE", "PREAUTH"}) {
    if (equals_ignoring_case(word, status)) return std::string(status);
  }
  return {};
}

std::string ImapResponse::status_text() const {
  std::size_t space = rest.find(' ');
  return space == std::string::npos ? std::string() : rest.substr(space + 1);
}

std::expected<std::vector<ImapToken>, std::string> ImapResponse::tokens() const {
  return Tokenizer(*this).all();
}

std::expected<void, std::string> ImapReader::fill(Deadline deadline) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > kReadChunk && start_ * 2 > buffer_.size()) {
    // Moves fewer bytes than it drops: with 200 KiB buffered and 120 KiB taken, 80 KiB move.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  std::size_t old = buffer_.size();
  buffer_.resize(old + kReadChunk);
  auto n = stream_.read_some(buffer_.data() + old, kReadChunk, deadline);
  // Cuts the buffer back to what arrived, on failure too; otherwise the zeros added by resize()
  // would be read as input.
  buffer_.resize(old + (n ? *n : 0));
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return std::unexpected("connection closed");
  return {};
}

std::expected<std::string, std::string> ImapReader::read_line(Deadline deadline) {
  std::size_t searched = 0;  // bytes after start_ known to hold no line end (fill() may move start_)
  for (;;) {
    std::size_t end = buffer_.find('\n', start_ + searched);
    if (end != std::string::npos) {
      // Without `end > start_`, an empty line could look at a byte that belongs to the line
      // before.
      std::size_t stop = end > start_ && buffer_[end - 1] == '\r' ? end - 1 : end;
      std::string line = buffer_.substr(start_, stop - start_);
      start_ = end + 1;
      return line;
    }
    searched = buffer_.size() - start_;
    if (searched > kMaxLineBytes) return std::unexpected("response line too long");
    if (auto filled = fill(deadline); !filled) return std::unexpected(filled.error());
  }
}

std::expected<ImapResponse, std::string> ImapReader::read_response(Deadline deadline) {
  auto line = read_line(deadline);
  if (!line) return std::unexpected(line.error());
  ImapResponse response;
  std::size_t space = line->find(' ');
  response.tag = line->substr(0, space);
  response.rest = space == std::string::npos ? std::string() : line->substr(space + 1);

  std::size_t kept = 0;
  // Only the newest line may announce a literal. If nothing follows a literal, `rest` still ends
  // in the old "{5}", and searching all of it would read a second literal that was never sent.
  std::size_t segment = 0;  // where the line read last begins in `rest`
  while (auto size = literal_size(std::string_view(response.rest).substr(segment))) {
    bool keep = *size <= literal_limit_;
    // Tested before any byte is read. With a limit of 10, two literals of 8 make 16 and pass; a
    // third makes 24, over 20, and fails.
    if (keep && kept + *size > 2 * literal_limit_) return std::unexpected("response too large");
    std::string literal;
    std::size_t remaining = *size;
    while (remaining > 0) {
      if (start_ == buffer_.size()) {
        if (auto filled = fill(deadline); !filled) return std::unexpected(filled.error());
      }
      std::size_t take = std::min(remaining, buffer_.size() - start_);
      // Dropped bytes still move start_, so the next read_line() begins right after the literal.
      if (keep) literal.append(buffer_, start_, take);
      start_ += take;
      remaining -= take;
    }
    if (keep) kept += *size;
    // An oversized literal leaves an empty string here, which keeps later indexes in step.
    response.literals.push_back(std::move(literal));
    response.oversized.push_back(!keep);
    auto more = read_line(deadline);
    if (!more) return std::unexpected(more.error());
    if (response.rest.size() + more->size() > kMaxLineBytes) return std::unexpected("response line too long");
    segment = response.rest.size();
    response.rest += *more;
  }
  return response;
}

std::optional<std::string> imap_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
    // The reverse of Tokenizer::quoted(): a"b becomes "a\"b".
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace mendavor::mailbox
