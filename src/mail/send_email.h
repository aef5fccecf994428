// Outbound e-mail: the one function with which the whole system sends mail, and its one variant
// with a file attached (the accountant bundle mail).
//
// One plain-text message to one recipient over SMTP with the installation's SMTP settings, the
// settings rows of company 'default' (the company a mail is about plays no part):
//   smtp_host      (empty: mail is not configured)
//   smtp_port      "587"; an unsigned 16-bit decimal, one leading "+" allowed, else 587
//   smtp_username  empty: no login
//   smtp_password  sealed with the master key (integrations/secrets.h) or, from older
//                  installations, plain text
//   smtp_from      kDefaultSmtpFrom
//   smtp_tls       "starttls": "ssl" = TLS from the first byte, "none" = no TLS, anything else =
//                  STARTTLS, which the server must offer
// Both TLS modes need TLS 1.2 or later and a certificate valid for smtp_host. Settings are read
// anew for every mail; every mail has its own connection; nothing is retried or logged here.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "integrations/master_key.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::mail {

struct Attachment;

// Success, or the one error text the caller logs, shows or ignores.
using MailResult = std::expected<void, std::string>;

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
  std::string why;
};
using SendResult = std::expected<void, SendFailure>;

inline constexpr std::string_view kDefaultSmtpFrom = "Mendavor <noreply@mendavor.local>";

// Sends `body` (UTF-8 text) with `subject` to the one mailbox `to`. Blocks for the whole SMTP
// conversation (at most 60 s of connecting, and a connection that stalls for 60 s is given up).
//
// Error texts:
//   "Email not configured (smtp_host is empty)"  (no other setting is read then)
//   "Invalid from address: {why}"                 smtp_from is not one mailbox
//   "Invalid to address: {why}"                   `to` is not one mailbox
//   "Failed to build email: {why}"                subject or body not valid UTF-8
//   "Failed to send email: {why}"                 smtp_password cannot be decrypted, smtp_host is
//                                                 no host name, connecting, TLS, login, refusal,
//                                                 time-out; also when a user name is set and the
//                                                 server offers no login (the message is not sent)
//   the SMTP client's description alone           the TLS set-up cannot be prepared
// The SMTP password never appears in an error text. Thread-safe: any number of calls at once.
MailResult send_email(storage::Pool& pool, const integrations::MasterKey& master_key, std::string_view to,
                      std::string_view subject, std::string_view body);

// send_email with `bytes` attached as the file `file_name` of `content_type` ("type/subtype";
// anything else goes as "application/octet-stream"): a multipart/mixed message of the text part
// and the file in base64. The same settings, transport, error texts and guarantees as send_email.
MailResult send_email_with_attachment(storage::Pool& pool, const integrations::MasterKey& master_key,
                                      std::string_view to, std::string_view subject, std::string_view body,
                                      std::string_view file_name, std::string_view content_type,
                                      std::string_view bytes);

// The installation's SMTP settings as listed above, read anew. An empty host is returned as it
// is (the caller decides). Failure: the sealed smtp_password cannot be opened.
Result<SmtpSettings> read_smtp_settings(storage::Pool& pool, const integrations::MasterKey& master_key);

// Sends one mail with `settings`: the transport of send_email (its TLS rules and time-outs),
// without reading any setting; with `attachment` (message.h) that file goes along. Blocks for the
// whole SMTP conversation. Thread-safe.
SendResult send_with_settings(const SmtpSettings& settings, std::string_view to, std::string_view subject,
                              std::string_view body, const Attachment* attachment = nullptr);

// smtp_port's rule: at most one leading "+", then only digits, at most 65535; anything else 587.
std::uint16_t parse_smtp_port(std::string_view text);

}  // namespace mendavor::mail
