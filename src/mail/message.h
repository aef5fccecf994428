// The one kind of message the system sends: plain UTF-8 text from one mailbox to one mailbox.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "mail/mailbox.h"

namespace mendavor::mail {

struct PlainTextMessage {
  Mailbox from;
  Mailbox to;
  std::string_view subject;
  std::string_view body;
  clock::TimePoint date;
  std::string message_id;  // without angle brackets: "unique@domain"
};

// The message in wire form: the headers Date, From, To, Subject, Message-ID, MIME-Version,
// Content-Type "text/plain; charset=utf-8" and Content-Transfer-Encoding, then the body. Every
// line ends in CRLF (line breaks of the body, LF or CR alike, become CRLF). The subject is written
// as encoded words whenever it is not plain printable ASCII, so no text of the caller can start a
// header line of its own. The body goes as 7bit when it is ASCII with lines of at most 998 bytes,
// else as quoted-printable. SMTP dot-stuffing is left to the transport.
//
// Failure: "the subject is not valid UTF-8" or "the body is not valid UTF-8". Pure.
std::expected<std::string, std::string> build_message(const PlainTextMessage& message);

// `time` as an RFC 5322 date in UTC: "Tue, 05 Mar 2024 14:07:03 +0000".
std::string format_mail_date(clock::TimePoint time);

}  // namespace mendavor::mail
