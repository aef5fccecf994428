// The PSD2 sync: the transactions of the account behind an integration's newest active consent,
// read page by page from Tink or Yapily and staged in `bank_staging_lines` (once per company and
// transaction: the hash "psd2:{provider}:{id}"), where they are booked or dismissed like the lines
// of an imported statement. No draft events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "integrations/integration_error.h"
#include "integrations/provider.h"
#include "json/value.h"

namespace mendavor::integrations {

// One transaction of a page.
struct Psd2Transaction {
  std::string id;
  Decimal amount;  // below zero when money left the account
  std::string description;
  std::string date;  // as the aggregator gives it; may be empty
  std::optional<std::string> counterparty_name;
  friend bool operator==(const Psd2Transaction&, const Psd2Transaction&) = default;
};

struct Psd2Page {
  std::vector<Psd2Transaction> transactions;  // the readable ones, in page order
  std::optional<std::string> next;            // the next page's token or cursor; never empty
};

// Tink: `id` a string; the amount is /amount/value/unscaledValue (a string of an optional sign
// and digits that fits 64 bits) times 10^-scale, the scale being /amount/value/scale when that is
// a string of an unsigned 32-bit number, else 2, and at most 28 (a larger scale, like every other
// unreadable amount, makes the transaction unreadable: nothing).
std::optional<Psd2Transaction> map_tink_transaction(const json::Value& transaction);
// Yapily: `id` a string; the amount /transactionAmount/amount, else the member `amount`, read as
// the exact decimal its JSON number writes; when that source is no number, the member `amount`
// must be a string holding a number text (json_amount.h). Nothing when unreadable.
std::optional<Psd2Transaction> map_yapily_transaction(const json::Value& transaction);

// The array `transactions` (Tink) or `data` (Yapily), unreadable elements left out; `next` from
// `nextPageToken` or /meta/pagination/next when it is a non-empty string.
Psd2Page read_tink_page(const json::Value& page);
Psd2Page read_yapily_page(const json::Value& page);

// INSERT OR IGNORE of the staging line of `transaction`: true when a line was inserted, false
// when the company has the hash "psd2:{provider}:{id}" staged already. Failure: Storage.
IntegrationResult<bool> insert_psd2_staging_line(storage::Pool& pool, std::string_view company_id,
                                                 std::string_view provider, std::string_view bank_id,
                                                 const Psd2Transaction& transaction);

enum class Psd2Provider { Tink, Yapily };

// The sync of a Tink or Yapily integration: build the client (its InvalidCredentials first), find
// the newest active consent (none: the note "integrations.psd2.no_active_consent"; no token:
// "integrations.psd2.no_access_token"), then read every page from the first and stage each
// transaction: events_processed counts inserted lines, events_skipped those staged before. A
// failing request or insert ends the sync with its error; lines staged before it stay. A peer that
// sends a page token it sent before, or more than kMaxProviderPages pages, ends it with Provider.
// Needs context.master_key (Crypto without it). Blocking.
IntegrationResult<SyncOutcome> run_psd2_sync(Psd2Provider provider, const SyncContext& context);

}  // namespace mendavor::integrations
