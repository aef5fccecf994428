// send_email: the SMTP settings, the message and one libcurl SMTP transfer.
#include "mail/send_email.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/clock.h"
#include "core/log.h"
#include "core/numbers.h"
#include "crypto/random.h"
#include "mail/message.h"
#include "secrets/secrets.h"
#include "storage/settings.h"

namespace mendavor::mail {
namespace {

constexpr long kTimeoutSeconds = 60;

enum class TlsMode { StartTls, Implicit, None };

TlsMode tls_mode(std::string_view tls) {
  return tls == "ssl" ? TlsMode::Implicit : tls == "none" ? TlsMode::None : TlsMode::StartTls;
}

struct CurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl wants its global set-up once, before any handle, and it is not safe to race.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer reads from and learns on the way.
struct Transfer {
  std::string_view message;
  std::size_t sent = 0;
  bool login_required = false;  // a user name is configured
  bool login_sent = false;      // an AUTH command went out
  bool refused_without_login = false;
};

// Hands the message to libcurl after DATA. Refusing here, before the first byte, keeps a message
// from going out unauthenticated when the server offered no login for the configured user.
std::size_t read_message(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->login_required && !transfer->login_sent) {
    transfer->refused_without_login = true;
    return CURL_READFUNC_ABORT;
  }
  std::size_t n = std::min(size * count, transfer->message.size() - transfer->sent);
  std::memcpy(buffer, transfer->message.data() + transfer->sent, n);
  transfer->sent += n;
  return n;
}

// Notes whether an AUTH command was sent. The command line carries credentials: only its first
// bytes are looked at, nothing is kept or logged.
int watch_commands(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  if (type == CURLINFO_HEADER_OUT && size >= 5 && std::memcmp(data, "AUTH ", 5) == 0) {
    static_cast<Transfer*>(user)->login_sent = true;
  }
  return 0;
}

// The host as it goes into the URL, or nothing when it could change the URL's meaning.
std::optional<std::string> url_host(std::string_view host) {
  auto is_ipv6_char = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
  };
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!is_ipv6_char(c)) return std::nullopt;
    }
    return std::string(host);
  }
  if (host.find(':') != std::string_view::npos) {
    for (char c : host) {
      if (!is_ipv6_char(c)) return std::nullopt;
    }
    return "[" + std::string(host) + "]";
  }
  for (char c : host) {
    auto byte = static_cast<unsigned char>(c);
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || byte >= 0x80;
    if (!ok) return std::nullopt;
  }
  return std::string(host);
}

std::string curl_reason(CURLcode code, const char* buffer) {
  if (buffer[0] != '\0') {
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  return curl_easy_strerror(code);
}

// The system's own words for a transfer that failed; libcurl's go to the detail.
std::string_view smtp_failure_text(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return "the mail server cannot be reached";
    case CURLE_OPERATION_TIMEDOUT: return "the mail server did not answer in time";
    case CURLE_LOGIN_DENIED: return "the mail server refused the login";
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return "no secure connection to the mail server";
    default: return "the mail server did not accept the mail";
  }
}

SendResult deliver(const SmtpSettings& transport, const Mailbox& from, const Mailbox& to, std::string_view message) {
  auto failed = [](std::string_view why) { return std::unexpected(SendFailure{SendStep::Send, std::string(why)}); };
  const TlsMode tls = tls_mode(transport.tls);

  auto host = url_host(transport.host);
  if (!host) return failed("smtp_host is not a host name or address");

  init_curl_once();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return failed("cannot start the SMTP client");
  CURL* h = curl.get();

  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{.message = message, .login_required = !transport.username.empty()};
  std::string url = fmt::format("{}://{}:{}", tls == TlsMode::Implicit ? "smtps" : "smtp", *host, transport.port);
  std::string mail_from = "<" + from.address + ">";
  std::unique_ptr<curl_slist, SlistFree> recipients(curl_slist_append(nullptr, ("<" + to.address + ">").c_str()));
  if (!recipients) return failed("out of memory");

  // Options that cannot fail on a working libcurl; a failure shows as the transfer's error.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy from the environment: the host is the peer
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_message);
  curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);

  if (tls == TlsMode::None) {
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  } else {
    // STARTTLS is required, never optional: no silent fall-back to a clear-text session.
    for (CURLcode rc :
         {curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)),
          curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)),
          curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L), curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L)}) {
      if (rc != CURLE_OK) {
        return std::unexpected(
            SendFailure{SendStep::Setup, "the TLS set-up cannot be prepared", curl_easy_strerror(rc)});
      }
    }
  }

  if (transfer.login_required) {
    curl_easy_setopt(h, CURLOPT_USERNAME, transport.username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, transport.password.c_str());
    // The debug hook is how we see whether a login happened; with it set, "verbose" writes nothing.
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watch_commands);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }

  CURLcode rc = curl_easy_perform(h);
  if (transfer.refused_without_login) return failed("the server offers no login for the configured smtp_username");
  if (rc != CURLE_OK) {
    return std::unexpected(
        SendFailure{SendStep::Send, std::string(smtp_failure_text(rc)), curl_reason(rc, error_buffer)});
  }
  return {};
}

std::string message_id_for(const Mailbox& from) {
  std::string domain = from.address.substr(from.address.rfind('@') + 1);
  if (domain.empty() || domain.front() == '[') domain = "mendavor.local";
  auto unique = crypto::new_uuid_v4_simple();
  return fmt::format("{}@{}", unique ? *unique : std::to_string(clock::now().time_since_epoch().count()), domain);
}

// A multipart boundary that no text of ours contains: random, and "=_" cannot start a line of a
// quoted-printable text.
std::string new_boundary() {
  auto unique = crypto::new_uuid_v4_simple();
  return fmt::format("=_mendavor_{}", unique ? *unique : std::to_string(clock::now().time_since_epoch().count()));
}

// The one road of both senders: the installation's settings, then the message, then its error
// text.
MailFailure mail_failure(MailProblem problem, std::string reason, std::string_view detail = {}) {
  std::string whole = detail.empty() ? reason : fmt::format("{} ({})", reason, detail);
  return MailFailure{problem, std::move(reason), std::move(whole)};
}

MailProblem problem_of(SendStep step) {
  switch (step) {
    case SendStep::From: return MailProblem::BadSender;
    case SendStep::To: return MailProblem::BadRecipient;
    case SendStep::Build: return MailProblem::BadContent;
    case SendStep::Setup: return MailProblem::Failed;
    case SendStep::Send: break;
  }
  return MailProblem::ServerFailed;
}

std::string_view reason_prefix(SendStep step) {
  switch (step) {
    case SendStep::From: return "Invalid from address: ";
    case SendStep::To: return "Invalid to address: ";
    case SendStep::Build: return "Failed to build email: ";
    case SendStep::Setup:
    case SendStep::Send: break;
  }
  return "Failed to send email: ";
}

// The one road of both senders: the installation's settings, then the message, then its error
// text.
MailResult send_with_installation_settings(storage::Pool& pool, const secrets::MasterKey& master_key,
                                           std::string_view to, std::string_view subject, std::string_view body,
                                           const Attachment* attachment) {
  if (storage::get_setting(pool, "default", "smtp_host", "").empty()) {
    return std::unexpected(mail_failure(MailProblem::NotConfigured, "Email not configured (smtp_host is empty)"));
  }
  auto settings = read_smtp_settings(pool, master_key);
  if (!settings) {
    return std::unexpected(mail_failure(MailProblem::Failed, "Failed to send email: the SMTP settings cannot be read",
                                        settings.error().message()));
  }
  auto sent = send_with_settings(*settings, to, subject, body, attachment);
  if (sent) return {};
  const SendFailure& failure = sent.error();
  return std::unexpected(
      mail_failure(problem_of(failure.step), std::string(reason_prefix(failure.step)) + failure.why, failure.detail));
}

}  // namespace

DomainError mail_error(const MailFailure& failure) {
  log::warn("mail not sent: {}", failure.detail);
  switch (failure.problem) {
    case MailProblem::NotConfigured: return DomainError::conflict("error.email.not_configured", failure.reason);
    case MailProblem::BadSender: return DomainError::conflict("error.email.invalid_sender", failure.reason);
    case MailProblem::NoRecipient:
    case MailProblem::BadRequest:
    case MailProblem::BadRecipient:
    case MailProblem::BadContent: return DomainError::validation(failure.reason);
    case MailProblem::ServerFailed: return DomainError::peer_failed("error.email.server_failed", failure.reason);
    case MailProblem::Failed: break;
  }
  return DomainError::internal(failure.detail);
}

std::uint16_t parse_smtp_port(std::string_view text) {
  constexpr std::uint16_t kDefault = 587;
  return static_cast<std::uint16_t>(parse_unsigned(text, 65535).value_or(kDefault));
}

SendResult send_with_settings(const SmtpSettings& settings, std::string_view to, std::string_view subject,
                              std::string_view body, const Attachment* attachment) {
  auto from = parse_mailbox(settings.from);
  if (!from) return std::unexpected(SendFailure{SendStep::From, from.error()});
  auto recipient = parse_mailbox(to);
  if (!recipient) return std::unexpected(SendFailure{SendStep::To, recipient.error()});
  const PlainTextMessage text{.from = *from,
                              .to = *recipient,
                              .subject = subject,
                              .body = body,
                              .date = clock::now(),
                              .message_id = message_id_for(*from)};
  auto message = attachment ? build_message_with_attachment(text, *attachment, new_boundary()) : build_message(text);
  if (!message) return std::unexpected(SendFailure{SendStep::Build, message.error()});
  return deliver(settings, *from, *recipient, *message);
}

Result<SmtpSettings> read_smtp_settings(storage::Pool& pool, const secrets::MasterKey& master_key) {
  constexpr std::string_view kCompany = "default";
  SmtpSettings settings;
  settings.host = storage::get_setting(pool, kCompany, "smtp_host", "");
  settings.port = parse_smtp_port(storage::get_setting(pool, kCompany, "smtp_port", "587"));
  settings.username = storage::get_setting(pool, kCompany, "smtp_username", "");
  settings.password = TRY(secrets::read_secret_setting(pool, master_key, kCompany, "smtp_password", ""));
  settings.from = storage::get_setting(pool, kCompany, "smtp_from", kDefaultSmtpFrom);
  settings.tls = storage::get_setting(pool, kCompany, "smtp_tls", "starttls");
  return settings;
}

MailResult send_email(storage::Pool& pool, const secrets::MasterKey& master_key, std::string_view to,
                      std::string_view subject, std::string_view body) {
  return send_with_installation_settings(pool, master_key, to, subject, body, nullptr);
}

MailResult send_email_with_attachment(storage::Pool& pool, const secrets::MasterKey& master_key, std::string_view to,
                                      std::string_view subject, std::string_view body, std::string_view file_name,
                                      std::string_view content_type, std::string_view bytes) {
  const Attachment attachment{.file_name = file_name, .content_type = content_type, .bytes = bytes};
  return send_with_installation_settings(pool, master_key, to, subject, body, &attachment);
}

}  // namespace mendavor::mail
