// The IMAP wire: the byte stream a session talks over, and the reader that splits the server's
// answer into responses (a line with its literals) and a response's data into tokens.
//
// Everything read is bounded: a line without its literals at kMaxLineBytes, one literal at the
// caller's limit (a larger one is read past and dropped, its token marked `oversized`), and the
// literals of one response together at twice that limit. No exception leaves this file.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::mailbox {

using Deadline = std::chrono::steady_clock::time_point;

// A connected, ordered byte stream (the TLS connection; canned bytes in tests). Used by one
// thread at a time.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Up to `size` bytes, waiting at most until `deadline`; 0 when the peer closed the stream.
  // Failure: a short English text ("timed out", the TLS or system error).
  virtual std::expected<std::size_t, std::string> read_some(char* data, std::size_t size, Deadline deadline) = 0;
  // All of `data`, or a failure text as above.
  virtual std::expected<void, std::string> write_all(std::string_view data, Deadline deadline) = 0;
};

// The longest response line the reader takes (a SEARCH answer of ~800,000 UIDs).
inline constexpr std::size_t kMaxLineBytes = 8 * 1024 * 1024;

// One token of a response's data.
struct ImapToken {
  enum class Kind { Atom, String, List, Nil };
  Kind kind = Kind::Atom;
  std::string text;              // atom or string contents
  std::vector<ImapToken> items;  // list members
  bool oversized = false;        // a literal over the limit, dropped unread
};

// One server response: "*" (untagged), "+" (continuation) or a command tag, then the rest of the
// line with every literal cut out (its "{n}" marker stays in place), and the literals in order.
struct ImapResponse {
  std::string tag;
  std::string rest;
  std::vector<std::string> literals;
  std::vector<bool> oversized;  // per literal

  // "OK", "NO", "BAD", "BYE" or "PREAUTH" when the rest starts with one (any case), else empty.
  std::string status() const;
  // The rest after the status word ("[AUTHENTICATIONFAILED] Authentication failed.").
  std::string status_text() const;
  // The rest read as tokens (atoms, quoted strings, literals, NIL, parenthesised lists). An atom
  // keeps a bracketed section whole ("BODY[HEADER.FIELDS (DATE)]"). Failure: a short text.
  std::expected<std::vector<ImapToken>, std::string> tokens() const;
};

class ImapReader {
 public:
  // `literal_limit`: the largest literal kept.
  ImapReader(ByteStream& stream, std::size_t literal_limit) : stream_(stream), literal_limit_(literal_limit) {}

  // The next response, waiting at most until `deadline`. Failure: "connection closed", "timed
  // out", "response line too long", "response too large" or the stream's text.
  std::expected<ImapResponse, std::string> read_response(Deadline deadline);

 private:
  std::expected<void, std::string> fill(Deadline deadline);
  std::expected<std::string, std::string> read_line(Deadline deadline);

  ByteStream& stream_;
  const std::size_t literal_limit_;
  std::string buffer_;  // read but not yet taken
  std::size_t start_ = 0;
};

// True when `a` and `b` are equal but for ASCII case (IMAP's atoms and status words).
bool equals_ignoring_case(std::string_view a, std::string_view b);

// `text` as an IMAP quoted string; nothing when it holds CR, LF or NUL, which no quoted string
// can carry.
std::optional<std::string> imap_quoted(std::string_view text);

}  // namespace mendavor::mailbox
