// The messages the system sends: plain UTF-8 text from one mailbox to one mailbox, optionally
// with one file attached.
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

// A file sent along with the text.
struct Attachment {
  std::string_view file_name;     // any text; written so that no byte of it can end the header
  std::string_view content_type;  // "type/subtype" of RFC 2045 tokens; anything else goes as
                                  // "application/octet-stream"
  std::string_view bytes;
};

// The message with `attachment` in wire form: the headers of build_message, but with Content-Type
// "multipart/mixed" and `boundary` (which must not occur in the text; a random one does not), then
// the text part as build_message writes its body, then the attachment part with its
// Content-Type, Content-Disposition "attachment" and the file name, in base64 lines of 76
// characters. The file name goes as a quoted string when it is short printable ASCII without
// quotes or backslashes, else in the RFC 2231 form (filename*=utf-8''...), percent-encoded.
//
// Failure: the texts of build_message. Pure.
std::expected<std::string, std::string> build_message_with_attachment(const PlainTextMessage& message,
                                                                      const Attachment& attachment,
                                                                      std::string_view boundary);

// The content type an attachment goes with: `text` when it is "type/subtype" of RFC 2045 tokens,
// else "application/octet-stream". Pure.
std::string attachment_content_type(std::string_view text);

// `time` as an RFC 5322 date in UTC: "Tue, 05 Mar 2024 14:07:03 +0000".
std::string format_mail_date(clock::TimePoint time);

}  // namespace mendavor::mail
