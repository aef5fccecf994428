// The mailbox poll of one company and the pass over all of them.
#include "mailbox/poll.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/numbers.h"
#include "ledger/books.h"
#include "mailbox/filters.h"
#include "mailbox/mailbox_store.h"
#include "secrets/secrets.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::mailbox {
namespace {

// Runs the mailbox poll of one company and the pass over the companies that have it switched on.
// poll_company_mailbox loads the settings, fetches with a callback that stores each mail, and
// returns counts or an error, which mailbox_unreachable builds when the session fails.
// poll_all_mailboxes calls it for one company after another, logs each result and returns the
// minutes to wait, so a slow server delays the companies behind it.
DomainError mailbox_unreachable(const MailboxError& error) {
  std::string reason(error.reason());
  return DomainError::peer_failed("error.mailbox.connection_failed|reason=" + reason, reason);
}

}  // namespace

std::int64_t parse_poll_interval(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  // parse_unsigned takes a leading plus itself, so without this check "-+5" would be read as -5
  // instead of giving the default.
  if (negative && !digits.empty() && digits.front() == '+') return kMaxPollMinutes;
  // The negative side reaches one further than the positive: a magnitude of 9223372036854775808 is
  // allowed only after a minus.
  auto value = parse_unsigned(digits, negative ? std::uint64_t{INT64_MAX} + 1 : std::uint64_t{INT64_MAX});
  if (!value) return kMaxPollMinutes;
  // That largest magnitude does not fit a signed 64-bit value, so it is mapped to INT64_MIN
  // directly and not negated.
  if (negative) return *value == std::uint64_t{INT64_MAX} + 1 ? INT64_MIN : -static_cast<std::int64_t>(*value);
  return static_cast<std::int64_t>(*value);
}

std::uint16_t parse_imap_port(std::string_view text) {
  // "70000" is above 65535 and therefore gives 993, as an empty text does.
  return static_cast<std::uint16_t>(parse_unsigned(text, UINT16_MAX).value_or(993));
}

Result<std::optional<MailboxConfig>> load_mailbox_config(storage::Pool& pool, const secrets::MasterKey& key,
                                                         std::string_view company_id) {
  std::string host = storage::get_setting(pool, company_id, "mailbox_imap_host", "");
  std::string username = storage::get_setting(pool, company_id, "mailbox_imap_username", "");
  // Tested before the password is opened, so a company without host or user name counts as not
  // configured even if its sealed password would fail to open.
  if (host.empty() || username.empty()) return std::nullopt;
  auto password = secrets::read_secret_setting(pool, key, company_id, "mailbox_imap_password", "");
  if (!password) return std::unexpected(password.error());
  if (password->empty()) return std::nullopt;
  MailboxConfig config;
  config.host = std::move(host);
  config.username = std::move(username);
  config.password = std::move(*password);
  config.port = parse_imap_port(storage::get_setting(pool, company_id, "mailbox_imap_port", "993"));
  config.folder = storage::get_setting(pool, company_id, "mailbox_imap_folder", "INBOX");
  config.use_tls = true;
  return config;
}

Result<PollOutcome> poll_company_mailbox(storage::Pool& pool, const secrets::MasterKey& key,
                                         std::string_view company_id) {
  auto config = load_mailbox_config(pool, key, company_id);
  if (!config) return std::unexpected(config.error());
  PollOutcome outcome;
  if (!*config) return outcome;
  outcome.configured = true;

  MailboxFilters filters = load_mailbox_filters(pool, company_id);
  // The callback can only answer true or false, so the database error itself is carried out of the
  // fetch in this variable.
  std::optional<DomainError> store_error;
  auto fetched = fetch_new_messages(**config, filters, [&](const FetchedMessage& message) {
    auto stored = store_fetched_message(pool, company_id, (*config)->folder, message);
    if (!stored) {
      store_error = stored.error();
      return false;
    }
    // A stored value of true means the mail is new, false that it was there already: three mails,
    // one of them known, make saved 2 and skipped 1.
    ++(*stored ? outcome.saved : outcome.skipped);
    return true;
  });
  // Looked at before store_error, so when both are set the session's failure is the one returned.
  if (!fetched) {
    log::warn("mailbox of {}: {}", company_id, fetched.error().message());
    return std::unexpected(mailbox_unreachable(fetched.error()));
  }
  if (store_error) {
    const DomainError& error = *store_error;
    return std::unexpected(DomainError::storage(error.text().empty() ? error.message() : error.text()));
  }
  outcome.fetched = static_cast<std::int64_t>(fetched->size());
  return outcome;
}

std::int64_t poll_all_mailboxes(const secrets::SecretsContext& context) {
  storage::Pool& pool = context.pool.pool();
  auto companies = pool.fetch_all("SELECT id FROM companies WHERE is_scenario = 0 AND unfinished IS NULL");
  if (!companies) {
    log::warn("mailbox_loop: failed to list companies: {}", companies.error().message());
    return kMaxPollMinutes;
  }
  std::int64_t minutes = kMaxPollMinutes;
  for (const storage::Row& row : *companies) {
    std::string company = row.lenient_text("id").value_or("");
    if (storage::get_setting(pool, company, "mailbox_enabled", "false") != "true") continue;
    // Taken before the poll, so a company whose poll fails still counts. Intervals of 5 and 30
    // give min(15, 5) = 5, then min(5, 30) = 5.
    minutes = std::min(minutes,
                       parse_poll_interval(storage::get_setting(pool, company, "mailbox_poll_interval_minutes", "15")));
    auto polled = poll_company_mailbox(pool, context.master_key, company);
    if (polled) {
      log::info("mailbox_loop: company={} fetched={} saved={}", company, polled->fetched, polled->saved);
    } else {
      log::warn("mailbox_loop: company={} poll failed: {}", company, polled.error().message());
    }
  }
  return minutes;
}

}  // namespace mendavor::mailbox
