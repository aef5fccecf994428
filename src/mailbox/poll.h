// The receipt mailbox poll: one company's (also run by the poll-now route) and the background
// pass over every company.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "mailbox/imap_client.h"
#include "secrets/context.h"

namespace mendavor::mailbox {

// The default and the longest wait between passes, in minutes.
inline constexpr std::int64_t kMaxPollMinutes = 15;

// What one company's poll did.
struct PollOutcome {
  bool configured = false;   // false: host, user name or password empty; nothing was done
  std::int64_t fetched = 0;  // accepted mails handed over for storing
  std::int64_t saved = 0;    // stored now
  std::int64_t skipped = 0;  // stored before
};

// The company's mailbox settings (its own, else company default's), or nothing when host, user
// name or password is empty. The password is opened with the master key when it is sealed.
// Failure: the sealed password does not open (Internal, without the stored text).
Result<std::optional<MailboxConfig>> load_mailbox_config(storage::Pool& pool, const secrets::MasterKey& key,
                                                         std::string_view company_id);

// Polls the company's mailbox: config, filters, fetch, each accepted mail stored with its
// attachments in one transaction and only then marked seen. Failure: PeerFailed
// "error.mailbox.connection_failed|reason={MailboxError's reason}" with the reason as text (the
// server's words go to the log), or the database's error (the mails stored before it are kept and
// seen; that mail and the rest stay unseen). Writes no audit entry. Thread-safe.
Result<PollOutcome> poll_company_mailbox(storage::Pool& pool, const secrets::MasterKey& key,
                                         std::string_view company_id);

// Polls every company whose `mailbox_enabled` is exactly "true", one after the other, logging one
// line each; a failing company does not stop the pass. A scenario company (`is_scenario` 1) is
// never polled: it holds a copy of its parent's settings, mailbox included, and would otherwise
// fetch, mark and keep the parent's receipts. The minutes until the next pass: the
// smallest interval of the enabled companies, at most 15. Never fails.
std::int64_t poll_all_mailboxes(const secrets::SecretsContext& context);

// The settings' number forms: the interval ("+"/"-" and digits, 64-bit) and the port ("+" and
// digits, 16-bit); anything else gives the default (15, 993).
std::int64_t parse_poll_interval(std::string_view text);
std::uint16_t parse_imap_port(std::string_view text);

}  // namespace mendavor::mailbox
