// Outbound e-mail: the one function with which the whole system sends mail, and its one variant
// with a file attached (the accountant bundle mail).
//
// One plain-text message to one recipient over SMTP with the installation's SMTP settings, the
// settings rows of company 'default' (the company a mail is about plays no part):
//   smtp_host      (empty: mail is not configured)
//   smtp_port      "587"; an unsigned 16-bit decimal, one leading "+" allowed, else 587
//   smtp_username  empty: no login
//   smtp_password  sealed with the master key (secrets/secrets.h) or, from older
//                  installations, plain text
//   smtp_from      kDefaultSmtpFrom
//   smtp_tls       "starttls": "ssl" = TLS from the first byte, "none" = no TLS, anything else =
//                  STARTTLS, which the server must offer
// Both TLS modes need TLS 1.2 or later and a certificate valid for smtp_host. Settings are read
// anew for every mail; every mail has its own connection; nothing is retried, and only mail_error
// logs.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "secrets/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::mail {

struct Attachment;

// What stopped a mail, so that a caller can answer in its own way.
enum class MailProblem {
  NotConfigured,  // smtp_host is empty
  NoRecipient,    // no address given and none in the settings (report mails)
  BadRequest,     // the report asked for cannot be made (report mails: a month outside 1 to 12)
  BadSender,      // smtp_from is not one mailbox
  BadRecipient,   // the recipient is not one mailbox
  BadContent,     // subject or body not valid UTF-8
  ServerFailed,   // the mail server could not be reached, refused the login or the mail, timed out
  Failed,         // anything else: settings that cannot be read, the TLS set-up, the report's figures
};

// A mail that did not go: `reason` is the system's own text, which a client may see; `detail`
// is the whole story for the log, with the mail server's or libcurl's words (never the password).
struct MailFailure {
  MailProblem problem = MailProblem::Failed;
  std::string reason;
  std::string detail;
};

// Success, or why not.
using MailResult = std::expected<void, MailFailure>;

// The answer to a mail that did not go, for callers that answer with a DomainError; logs the
// detail (warn). NotConfigured and BadSender: Conflict "error.email.not_configured" /
// "error.email.invalid_sender" (the installation's settings stand in the way); NoRecipient,
// BadRequest, BadRecipient, BadContent: Validation with the reason; ServerFailed: PeerFailed
// "error.email.server_failed"; Failed: Internal with the detail. The text is always the reason.
DomainError mail_error(const MailFailure& failure);

// The six SMTP settings one mail goes out with (the rows above, the password opened).
struct SmtpSettings {
  std::string host;
  std::uint16_t port = 587;
  std::string username;
  std::string password;
  std::string from;
  std::string tls;
};

// Where sending one mail stopped, and the client's reason (never the password).
enum class SendStep {
  From,   // `from` is not one mailbox
  To,     // the recipient is not one mailbox
  Build,  // subject or body not valid UTF-8
  Setup,  // the TLS set-up cannot be prepared
  Send,   // host, connection, TLS, login, refusal, time-out
};
struct SendFailure {
  SendStep step = SendStep::Send;
  std::string why;     // the system's own words
  std::string detail;  // the SMTP client's or server's words, for the log; may be empty
};
using SendResult = std::expected<void, SendFailure>;

inline constexpr std::string_view kDefaultSmtpFrom = "Mendavor <noreply@mendavor.local>";

// Sends `body` (UTF-8 text) with `subject` to the one mailbox `to`. Blocks for the whole SMTP
// conversation (at most 60 s of connecting, and a connection that stalls for 60 s is given up).
//
// Failures (problem: reason; the detail adds the server's or the SMTP client's words):
//   NotConfigured: "Email not configured (smtp_host is empty)"  (no other setting is read then)
//   BadSender: "Invalid from address: {why}"                     smtp_from is not one mailbox
//   BadRecipient: "Invalid to address: {why}"                    `to` is not one mailbox
//   BadContent: "Failed to build email: {why}"                   subject or body not valid UTF-8
//   ServerFailed: "Failed to send email: {why}"                  smtp_host is no host name,
//                 connecting, TLS, login, refusal, time-out; also when a user name is set and
//                 the server offers no login (the message is not sent)
//   Failed: "Failed to send email: {why}"                        smtp_password cannot be
//                 decrypted, the TLS set-up cannot be prepared
// The SMTP password never appears in an error text. Thread-safe: any number of calls at once.
MailResult send_email(storage::Pool& pool, const secrets::MasterKey& master_key, std::string_view to,
                      std::string_view subject, std::string_view body);

// send_email with `bytes` attached as the file `file_name` of `content_type` ("type/subtype";
// anything else goes as "application/octet-stream"): a multipart/mixed message of the text part
// and the file in base64. The same settings, transport, error texts and guarantees as send_email.
MailResult send_email_with_attachment(storage::Pool& pool, const secrets::MasterKey& master_key, std::string_view to,
                                      std::string_view subject, std::string_view body, std::string_view file_name,
                                      std::string_view content_type, std::string_view bytes);

// The installation's SMTP settings as listed above, read anew. An empty host is returned as it
// is (the caller decides). Failure: the sealed smtp_password cannot be opened.
Result<SmtpSettings> read_smtp_settings(storage::Pool& pool, const secrets::MasterKey& master_key);

// Sends one mail with `settings`: the transport of send_email (its TLS rules and time-outs),
// without reading any setting; with `attachment` (message.h) that file goes along. Blocks for the
// whole SMTP conversation. Thread-safe.
SendResult send_with_settings(const SmtpSettings& settings, std::string_view to, std::string_view subject,
                              std::string_view body, const Attachment* attachment = nullptr);

// smtp_port's rule: at most one leading "+", then only digits, at most 65535; anything else 587.
std::uint16_t parse_smtp_port(std::string_view text);

}  // namespace mendavor::mail
