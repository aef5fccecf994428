// The PSD2 transaction import.
#include "integrations/psd2/psd2_import.h"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "integrations/integration_store.h"
#include "integrations/json_amount.h"
#include "integrations/page_guard.h"
#include "integrations/provider_http.h"
#include "integrations/psd2/psd2_clients.h"
#include "integrations/psd2/psd2_consents.h"
#include "storage/pool.h"

namespace mendavor::integrations {
namespace {

// Reads bank transactions page by page from one of two aggregators and stages them in the
// database. The run_psd2_sync function builds the client, finds the consent, then loops: a page
// request is built, sent as JSON, mapped to a Psd2Page and staged line by line before the next
// page is asked for. Both aggregators share read_page and differ in their request builder and
// their mapping function. Mapping answers an unreadable transaction with nothing, while request
// and storage failures end the run. The page token in `next` is the only state carried from one
// page to the next.
bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A string holding an unsigned 32-bit whole number; nothing otherwise.
std::optional<std::uint32_t> read_scale(const json::Value* value) {
  // A scale written as a JSON number is no string, so it also gives nothing and the caller falls
  // back to its default.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string_view text = value->as_string();
  // std::from_chars accepts no leading plus sign, so it is dropped first: "+3" reads as 3. A
  // second sign fails the digit check below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  std::uint32_t scale = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), scale);
  // Digits alone do not prove the number fits: "4294967296" passes all_digits, but from_chars
  // reports it as out of range for 32 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return scale;
}

// A value of another JSON type counts as absent, so a number in a text field gives an empty
// string, not an error.
std::string string_or_empty(const json::Value* value) {
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// The object check comes before find, so callers may pass an array, a string or a number and get
// null back.
const json::Value* member(const json::Value& object, std::string_view key) {
  return object.is_object() ? object.find(key) : nullptr;
}

// Shared by both aggregators: `array_key` names a direct member of the page, `next_pointer` is a
// JSON pointer that may reach deeper, and `map` turns one element into a transaction or nothing. A
// page without the array gives no transactions but can still carry a next token, so paging goes on
// past it.
template <class Map>
Psd2Page read_page(const json::Value& page, std::string_view array_key, std::string_view next_pointer, Map map) {
  Psd2Page out;
  if (const json::Value* items = member(page, array_key); items != nullptr && items->is_array()) {
    for (const json::Value& item : items->as_array()) {
      // An element that cannot be mapped is dropped here without an error, so it appears in
      // neither count of the sync outcome.
      if (auto transaction = map(item)) out.transactions.push_back(std::move(*transaction));
    }
  }
  // An empty token counts as the end of the list; run_psd2_sync stops on the missing `next`.
  if (auto next = json_text_at(page, next_pointer); next && !next->empty()) out.next = std::move(*next);
  return out;
}

struct PageRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Without `next` the address asks for the first page; with it the same address gets the token
// appended. Both the account id and the token are percent-encoded, since a character such as "&"
// in them would otherwise start a new query parameter.
PageRequest tink_page_request(const TinkClient& client, std::string_view token, std::string_view bank_id,
                              const std::optional<std::string>& next) {
  PageRequest request{
      client.api_base + "/data/v2/transactions?accountIdIn=" + percent_encode(bank_id) + "&pageSize=100",
      {{"Authorization", "Bearer " + std::string(token)}}};
  if (next) request.url += "&pageToken=" + percent_encode(*next);
  return request;
}

// Two credentials travel as headers: the application's own in Authorization and the user's consent
// token in `consent`. The account id is part of the path here, so a "/" in it has to be encoded
// too.
PageRequest yapily_page_request(const YapilyClient& client, std::string_view token, std::string_view bank_id,
                                const std::optional<std::string>& next) {
  PageRequest request{client.base + "/accounts/" + percent_encode(bank_id) + "/transactions?limit=100",
                      {{"Authorization", yapily_basic_auth(client)}, {"consent", std::string(token)}}};
  if (next) request.url += "&cursor=" + percent_encode(*next);
  return request;
}

}  // namespace

std::optional<Psd2Transaction> map_tink_transaction(const json::Value& transaction) {
  const json::Value* id = member(transaction, "id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  // The unscaled value and the scale combine to the amount: "-1050" with scale "2" becomes -10.50.
  // The value is required, the scale is not.
  auto unscaled = read_i64_string(json_at(transaction, "/amount/value/unscaledValue"));
  if (!unscaled) return std::nullopt;
  const std::uint32_t scale = read_scale(json_at(transaction, "/amount/value/scale")).value_or(2);
  // This check has to precede the cast to int below: the scale may be as large as 4294967295,
  // which an int of 32 bits cannot hold.
  if (scale > static_cast<std::uint32_t>(Decimal::kMaxScale)) return std::nullopt;

  Psd2Transaction out{id->as_string(), Decimal::from_parts(*unscaled, static_cast<int>(scale)), {}, {}, {}};
  // The nested display text wins when it is a string; in any other case the top-level
  // `description` is used, and the text is empty when that is no string either. The booking date
  // below follows the same pattern with `date` as its fallback.
  const json::Value* descriptions = member(transaction, "descriptions");
  const json::Value* display = descriptions != nullptr ? member(*descriptions, "display") : nullptr;
  out.description = display != nullptr && display->is_string() ? display->as_string()
                                                               : string_or_empty(member(transaction, "description"));
  const json::Value* booked = json_at(transaction, "/dates/booked");
  out.date =
      booked != nullptr && booked->is_string() ? booked->as_string() : string_or_empty(member(transaction, "date"));
  out.counterparty_name = json_text_at(transaction, "/counterparties/payer/name");
  return out;
}

std::optional<Psd2Transaction> map_yapily_transaction(const json::Value& transaction) {
  const json::Value* id = member(transaction, "id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  // The fallback to `amount` happens only when the nested value is absent. A nested value that is
  // present but no number leads to the string branch, which reads the member `amount` and not the
  // nested value: a nested "12.50" with no `amount` beside it leaves the transaction unreadable.
  const json::Value* source = json_at(transaction, "/transactionAmount/amount");
  if (source == nullptr) source = member(transaction, "amount");
  std::optional<Decimal> amount;
  if (source != nullptr && source->is_number()) {
    amount = read_json_amount(*source);
  } else if (const json::Value* text = member(transaction, "amount"); text != nullptr && text->is_string()) {
    amount = read_json_amount(*text);
  }
  if (!amount) return std::nullopt;

  Psd2Transaction out{id->as_string(), *amount, {}, {}, {}};
  // Presence decides here, not type: a `description` that is there but is no string gives an empty
  // text, and `reference` is not consulted. The date below works the same way with
  // `bookingDateTime`.
  const json::Value* description = member(transaction, "description");
  out.description = string_or_empty(description != nullptr ? description : member(transaction, "reference"));
  const json::Value* date = member(transaction, "date");
  out.date = string_or_empty(date != nullptr ? date : member(transaction, "bookingDateTime"));
  // The payee's name takes precedence and the payer's is read only when the payee has none. A name
  // that is no string leaves the counterparty unset.
  const json::Value* name = json_at(transaction, "/payeeDetails/name");
  if (name == nullptr) name = json_at(transaction, "/payerDetails/name");
  if (name != nullptr && name->is_string()) out.counterparty_name = name->as_string();
  return out;
}

Psd2Page read_tink_page(const json::Value& page) {
  return read_page(page, "transactions", "/nextPageToken", map_tink_transaction);
}

Psd2Page read_yapily_page(const json::Value& page) {
  return read_page(page, "data", "/meta/pagination/next", map_yapily_transaction);
}

IntegrationResult<bool> insert_psd2_staging_line(storage::Pool& pool, std::string_view company_id,
                                                 std::string_view provider, std::string_view bank_id,
                                                 const Psd2Transaction& transaction) {
  // The sign moves out of the amount into its own column: -12.5 is stored as 12.5 with "Debit",
  // 12.5 as 12.5 with "Credit". The hash includes the provider word, so equal ids from the two
  // aggregators do not collide. The IBAN of the counterparty is stored as null.
  auto changed = pool.execute(
      "INSERT OR IGNORE INTO bank_staging_lines (company_id, statement_date, amount, debit_credit, description, "
      "counterparty_name, counterparty_iban, bank_account_iban, dedup_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "?9)",
      {company_id, transaction.date, transaction.amount.abs().normalized().to_string(),
       transaction.amount.is_negative() ? "Debit" : "Credit", transaction.description, transaction.counterparty_name,
       nullptr, bank_id, fmt::format("psd2:{}:{}", provider, transaction.id)});
  if (!changed) return fail(to_storage_error(changed.error()));
  // A row count of zero means the insert was ignored, which is how a repeated sync recognises a
  // line it staged before.
  return *changed > 0;
}

IntegrationResult<SyncOutcome> run_psd2_sync(Psd2Provider provider, const SyncContext& context) {
  const bool tink = provider == Psd2Provider::Tink;
  std::optional<TinkClient> tink_client;
  std::optional<YapilyClient> yapily_client;
  // Exactly one of the two clients is filled, chosen by `tink`; the loop below dereferences that
  // one by the same flag, so the two choices must stay in step.
  if (tink) {
    auto built = tink_client_from_context(context);
    if (!built) return fail(std::move(built).error());
    tink_client = std::move(*built);
  } else {
    auto built = yapily_client_from_context(context);
    if (!built) return fail(std::move(built).error());
    yapily_client = std::move(*built);
  }
  // Must come before the consent lookup, which dereferences the key.
  if (context.master_key == nullptr) return fail(IntegrationError::crypto("the master key is not loaded"));

  auto consent = find_active_consent(context.pool, *context.master_key, context.company_id, context.integration_id);
  if (!consent) return fail(std::move(consent).error());
  SyncOutcome outcome;
  // The lookup has three results: an error, success without a consent, and a consent. The second
  // is no failure: the run succeeds with zero counts and a note.
  if (!*consent) {
    outcome.note = "integrations.psd2.no_active_consent";
    return outcome;
  }
  if ((*consent)->token.empty()) {
    outcome.note = "integrations.psd2.no_access_token";
    return outcome;
  }
  const std::string_view word = tink ? "tink" : "yapily";
  const std::string what = tink ? "Tink /transactions" : "Yapily /transactions";
  // Both references point into `consent`, which must therefore stay alive and unmoved until the
  // loop ends.
  const std::string& token = (*consent)->token;
  const std::string& bank_id = (*consent)->bank_id;

  std::optional<std::string> next;
  PageLoopGuard guard(what, "token");
  while (true) {
    // Counts the page before its request goes out, so the page limit stops the run without another
    // call.
    if (auto counted = guard.next_page(); !counted) return fail(std::move(counted).error());
    PageRequest page_request = tink ? tink_page_request(*tink_client, token, bank_id, next)
                                    : yapily_page_request(*yapily_client, token, bank_id, next);
    auto body = build_provider_http_client().send_for_json(
        {.url = std::move(page_request.url), .headers = std::move(page_request.headers)}, what);
    if (!body) return fail(std::move(body).error());
    Psd2Page page = tink ? read_tink_page(*body) : read_yapily_page(*body);
    for (const Psd2Transaction& transaction : page.transactions) {
      auto inserted = insert_psd2_staging_line(context.pool, context.company_id, word, bank_id, transaction);
      if (!inserted) return fail(std::move(inserted).error());
      // Adds one to exactly one of the two counters, depending on whether the line was new.
      ++(*inserted ? outcome.events_processed : outcome.events_skipped);
    }
    if (!page.next) break;
    // The guard has to see the token before it is moved into `next`; a token it refuses ends the
    // run, where following it could loop without end.
    if (auto fresh = guard.follow(*page.next); !fresh) return fail(std::move(fresh).error());
    next = std::move(page.next);
  }
  return outcome;
}

}  // namespace mendavor::integrations
