// Writing a plain-text message in wire form.
#include "mail/message.h"

#include <fmt/format.h>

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

std::expected<std::string, std::string> build_message(const PlainTextMessage& message) {
  if (!is_valid_utf8(message.subject)) return std::unexpected("the subject is not valid UTF-8");
  if (!is_valid_utf8(message.body)) return std::unexpected("the body is not valid UTF-8");

  bool seven_bit = true;
  std::string body = normalise_line_breaks(message.body, seven_bit);

  std::string subject =
      is_plain_header_text(message.subject) ? std::string(message.subject) : encode_words(message.subject);

  std::string out;
  out.reserve(body.size() + 512);
  out += "Date: " + format_mail_date(message.date) + "\r\n";
  out += "From: " + format_mailbox(message.from) + "\r\n";
  out += "To: " + format_mailbox(message.to) + "\r\n";
  out += "Subject: " + subject + "\r\n";
  out += "Message-ID: <" + message.message_id + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  if (seven_bit) {
    out += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    out += body;
  } else {
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    out += quoted_printable(body);
  }
  return out;
}

}  // namespace mendavor::mail
