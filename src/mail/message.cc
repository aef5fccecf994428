// Writing a plain-text message in wire form.
#include "mail/message.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/validation.h"
#include "mail/header_text.h"

namespace mendavor::mail {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The body with every line break as CRLF; `seven_bit` tells whether it can go as 7bit.
std::string normalise_line_breaks(std::string_view body, bool& seven_bit) {
  std::string out;
  out.reserve(body.size() + body.size() / 32);
  seven_bit = true;
  std::size_t line_length = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
      line_length = 0;
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == 0) seven_bit = false;
    if (++line_length > 998) seven_bit = false;
    out.push_back(c);
  }
  return out;
}

// Quoted-printable (RFC 2045) of a CRLF text: lines of at most 76 characters, blanks before a line
// break encoded so that no transport can strip them.
std::string quoted_printable(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  std::size_t column = 0;
  auto emit = [&](std::string_view token) {
    if (column + token.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    out += token;
    column += token.size();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      column = 0;
      ++i;
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    bool line_end_next = i + 1 == text.size() || text[i + 1] == '\r';
    bool literal = (byte >= 33 && byte <= 126 && c != '=') || ((c == ' ' || c == '\t') && !line_end_next);
    if (literal) {
      char token[1] = {c};
      emit(std::string_view(token, 1));
    } else {
      char token[3] = {'=', kHex[byte >> 4], kHex[byte & 0x0F]};
      emit(std::string_view(token, 3));
    }
  }
  return out;
}

}  // namespace

std::string format_mail_date(clock::TimePoint time) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  auto day = std::chrono::floor<std::chrono::days>(seconds);
  std::chrono::year_month_day date{day};
  std::chrono::hh_mm_ss clock_time{seconds - day};
  std::chrono::weekday weekday{day};
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} +0000", kDays[weekday.c_encoding()],
                     static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock_time.hours().count(), clock_time.minutes().count(),
                     clock_time.seconds().count());
}

namespace {

// The checks both builders make before writing anything.
std::expected<void, std::string> check_texts(const PlainTextMessage& message) {
  if (!is_valid_utf8(message.subject)) return std::unexpected("the subject is not valid UTF-8");
  if (!is_valid_utf8(message.body)) return std::unexpected("the body is not valid UTF-8");
  return {};
}

// Date, From, To, Subject, Message-ID and MIME-Version, each line ended by CRLF.
void write_envelope_headers(std::string& out, const PlainTextMessage& message) {
  std::string subject =
      is_plain_header_text(message.subject) ? std::string(message.subject) : encode_words(message.subject);
  out += "Date: " + format_mail_date(message.date) + "\r\n";
  out += "From: " + format_mailbox(message.from) + "\r\n";
  out += "To: " + format_mailbox(message.to) + "\r\n";
  out += "Subject: " + subject + "\r\n";
  out += "Message-ID: <" + message.message_id + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
}

// The text as a MIME entity: its Content-Type and Content-Transfer-Encoding, an empty line, the
// body (7bit when it can, else quoted-printable).
void write_text_entity(std::string& out, std::string_view text) {
  bool seven_bit = true;
  std::string body = normalise_line_breaks(text, seven_bit);
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  if (seven_bit) {
    out += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    out += body;
  } else {
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += quoted_printable(body);
  }
}

bool is_token_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// `name=value` as a MIME parameter: a quoted string when that is safe and short, else the RFC 2231
// form with every byte outside the attribute characters percent-encoded.
std::string file_parameter(std::string_view name, std::string_view value) {
  bool quotable = !value.empty() && value.size() <= 200;
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') quotable = false;
  }
  if (quotable) return fmt::format("{}=\"{}\"", name, value);
  std::string out = std::string(name) + "*=utf-8''";
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (is_token_char(c) && c != '*' && c != '\'' && c != '%') {
      out.push_back(c);
    } else {
      out += {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    }
  }
  return out;
}

// Standard base64 in lines of 76 characters, each ended by CRLF.
std::string base64_lines(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 * 2 + 2);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t chunk = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    if (n > 1) chunk |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (n > 2) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(chunk >> 18) & 0x3F]);
    out.push_back(kAlphabet[(chunk >> 12) & 0x3F]);
    out.push_back(n > 1 ? kAlphabet[(chunk >> 6) & 0x3F] : '=');
    out.push_back(n > 2 ? kAlphabet[chunk & 0x3F] : '=');
    column += 4;
    if (column == 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column > 0) out += "\r\n";
  return out;
}

}  // namespace

std::expected<std::string, std::string> build_message(const PlainTextMessage& message) {
  if (auto checked = check_texts(message); !checked) return std::unexpected(checked.error());
  std::string out;
  out.reserve(message.body.size() + 512);
  write_envelope_headers(out, message);
  write_text_entity(out, message.body);
  return out;
}

std::string attachment_content_type(std::string_view text) {
  const std::size_t slash = text.find('/');
  auto is_token = [](std::string_view part) { return !part.empty() && std::ranges::all_of(part, is_token_char); };
  if (slash == std::string_view::npos || !is_token(text.substr(0, slash)) || !is_token(text.substr(slash + 1))) {
    return "application/octet-stream";
  }
  return std::string(text);
}

std::expected<std::string, std::string> build_message_with_attachment(const PlainTextMessage& message,
                                                                      const Attachment& attachment,
                                                                      std::string_view boundary) {
  if (auto checked = check_texts(message); !checked) return std::unexpected(checked.error());
  std::string out;
  out.reserve(message.body.size() + attachment.bytes.size() * 4 / 3 + 1024);
  write_envelope_headers(out, message);
  out += fmt::format("Content-Type: multipart/mixed; boundary=\"{}\"\r\n\r\n", boundary);
  out += fmt::format("--{}\r\n", boundary);
  write_text_entity(out, message.body);
  // The line break before a delimiter belongs to the delimiter: without this one the text would
  // lose its last line break.
  out += fmt::format("\r\n--{}\r\n", boundary);
  out += fmt::format("Content-Type: {}; {}\r\n", attachment_content_type(attachment.content_type),
                     file_parameter("name", attachment.file_name));
  out += fmt::format("Content-Disposition: attachment; {}\r\n", file_parameter("filename", attachment.file_name));
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  out += base64_lines(attachment.bytes);
  if (attachment.bytes.empty()) out += "\r\n";
  out += fmt::format("--{}--\r\n", boundary);
  return out;
}

}  // namespace mendavor::mail
