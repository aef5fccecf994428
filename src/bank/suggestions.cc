// Loading the inputs of the match suggestions, and running the two matching steps.
#include "bank/suggestions.h"

#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "bank/open_items.h"
#include "json/json.h"
#include "json/writer.h"
#include "storage/pool.h"
#include "storage/row_decoders.h"
#include "storage/settings.h"

namespace mendavor::bank {
namespace {

constexpr std::uint32_t kNoGroup = 0xffffffffu;

Result<std::vector<RelationMatcher>> load_relations(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all("SELECT id, name FROM relations WHERE company_id = ?1 ORDER BY id LIMIT ?2",
                                 {company_id, kMaxMatchedRelations}));
  std::vector<RelationMatcher> relations;
  relations.reserve(rows.size());
  std::unordered_map<std::string, std::size_t> index;
  for (const storage::Row& row : rows) {
    RelationMatcher relation{TRY(row.text("id")), TRY(row.text("name")), {}};
    index.emplace(relation.id, relations.size());
    relations.push_back(std::move(relation));
  }
  // The accounts of every relation in one statement (a relation's accounts in key order).
  auto accounts =
      TRY(pool.fetch_all("SELECT relation_id, account_nr FROM relation_bank_accounts WHERE company_id = ?1 "
                         "ORDER BY relation_id, account_nr",
                         {company_id}));
  for (const storage::Row& row : accounts) {
    auto found = index.find(TRY(row.text("relation_id")));
    if (found != index.end()) relations[found->second].account_numbers.push_back(TRY(row.text("account_nr")));
  }
  return relations;
}

// A template becomes a matcher when its lines are a JSON array whose first line names an
// account (a non-empty text); any other template is left out.
std::vector<TemplateMatcher> load_templates(storage::Pool& pool, std::string_view company_id) {
  auto rows = pool.fetch_all(
      "SELECT match_iban, match_name_contains, lines, relation_id FROM booking_templates "
      "WHERE company_id = ?1 AND (match_iban IS NOT NULL OR match_name_contains IS NOT NULL)",
      {company_id});
  std::vector<TemplateMatcher> templates;
  if (!rows) return templates;
  for (const storage::Row& row : *rows) {
    auto lines = json::parse(row.lenient_text("lines").value_or(""));
    if (!lines || !lines->is_array() || lines->as_array().empty()) continue;
    const json::Value* account = lines->as_array().front().find("account_id");
    if (!account || !account->is_string() || account->as_string().empty()) continue;
    templates.push_back(TemplateMatcher{account->as_string(), row.lenient_text("match_iban"),
                                        row.lenient_text("match_name_contains"), row.lenient_text("relation_id")});
  }
  return templates;
}

std::optional<Decimal> optional_decimal(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = Decimal::parse(*text);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// A floating-point text with "." as separator and nothing around it; else the default 0.95.
float confidence_of(const std::optional<std::string>& text) {
  if (!text || text->empty()) return kDefaultRuleConfidence;
  std::string_view digits = *text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-') return kDefaultRuleConfidence;
  }
  float value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return kDefaultRuleConfidence;
  return value;
}

}  // namespace

Result<std::vector<BankMatchRule>> load_enabled_match_rules(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(
      "SELECT id, name, priority, counterparty_iban_pattern, counterparty_name_pattern, description_pattern, "
      "amount_min, amount_max, direction, target_account_id, target_relation_id, confidence_override "
      "FROM bank_match_rules WHERE company_id = ?1 AND enabled = 1 ORDER BY priority ASC",
      {company_id}));
  return storage::decode_rows(rows, [](const storage::Row& row) {
    return BankMatchRule{
        row.lenient_text("id").value_or(""),
        row.lenient_text("name").value_or(""),
        row.lenient_int64("priority").value_or(100),
        row.lenient_text("counterparty_iban_pattern"),
        row.lenient_text("counterparty_name_pattern"),
        row.lenient_text("description_pattern"),
        optional_decimal(row.lenient_text("amount_min")),
        optional_decimal(row.lenient_text("amount_max")),
        row.lenient_text("direction").value_or("any"),
        row.lenient_text("target_account_id").value_or(""),
        row.lenient_text("target_relation_id"),
        confidence_of(row.lenient_text("confidence_override")),
    };
  });
}

namespace {

// The open items from the lines, where the kept ones do not stand for them.
Result<std::vector<OpenItem>> open_items_from_lines(storage::Pool& pool, std::string_view company_id) {
  // Per account, relation and invoice reference: the totals of its lines, found by a key that
  // holds the three texts with their lengths ahead (so that no two keys run together), in a table
  // of open addressing: a few thousand lines per import, no allocation per group.
  struct Totals {
    std::string relation_id;
    std::string invoice_ref;
    Decimal debit;
    Decimal credit;
    std::uint64_t hash;
    std::size_t key_offset;
    std::size_t key_length;
  };
  std::vector<Totals> groups;
  std::vector<std::uint32_t> slots(1024, kNoGroup);  // index in groups, or kNoGroup
  std::string keys;                                  // the groups' keys, one after another
  std::string key;
  bool overflow = false;
  auto add_key_part = [&](std::string_view text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key += text;
  };
  auto place = [&](std::uint64_t hash, std::uint32_t group) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    while (slots[at] != kNoGroup) at = (at + 1) & mask;
    slots[at] = group;
  };
  auto group_of = [&](std::string_view relation, std::string_view invoice) -> Totals& {
    const std::uint64_t hash = std::hash<std::string_view>{}(key);
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash & mask;
    for (; slots[at] != kNoGroup; at = (at + 1) & mask) {
      Totals& group = groups[slots[at]];
      if (group.hash == hash && std::string_view(keys).substr(group.key_offset, group.key_length) == key) return group;
    }
    slots[at] = static_cast<std::uint32_t>(groups.size());
    groups.push_back(Totals{std::string(relation), std::string(invoice), {}, {}, hash, keys.size(), key.size()});
    keys += key;
    if (groups.size() * 2 > slots.size()) {  // at most half full
      slots.assign(slots.size() * 2, kNoGroup);
      for (std::size_t g = 0; g < groups.size(); ++g) place(groups[g].hash, static_cast<std::uint32_t>(g));
    }
    return groups.back();
  };
  TRY(visit_open_item_lines(pool, company_id, {"13", "16"}, std::nullopt, true, [&](const OpenItemLine& line) {
    key.clear();
    add_key_part(line.account_id);
    add_key_part(line.relation_id.value_or(""));
    add_key_part(line.invoice_ref);
    Totals& group = group_of(line.relation_id.value_or(""), line.invoice_ref);
    Decimal* total = line.debit_credit == "Debit"    ? &group.debit
                     : line.debit_credit == "Credit" ? &group.credit
                                                     : nullptr;
    if (!total) return true;
    auto sum = total->checked_add(open_item_line_amount(line.amount));
    if (!sum) {
      overflow = true;
      return false;
    }
    *total = *sum;
    return true;
  }));
  if (overflow) return fail(DomainError::storage("open item total out of the decimal range"));
  static const Decimal kCent = Decimal::from_parts(1, 2);
  std::vector<OpenItem> items;
  items.reserve(groups.size());
  for (Totals& group : groups) {
    auto open = group.debit.checked_sub(group.credit);
    if (!open) return fail(DomainError::storage("open item total out of the decimal range"));
    const Decimal size = open->abs();
    if (size < kCent) continue;
    items.push_back(OpenItem{std::move(group.relation_id), std::move(group.invoice_ref), size});
  }
  return items;
}

}  // namespace

Result<std::vector<OpenItem>> load_match_open_items(storage::Pool& pool, std::string_view company_id) {
  // A kept item's open cents are never below a cent, as the line pass requires.
  std::vector<OpenItem> items;
  const bool kept = TRY(visit_kept_relation_open_items(
      pool, company_id, [&](std::string_view relation_id, std::string_view invoice_ref, std::int64_t open_cents) {
        items.push_back(OpenItem{std::string(relation_id), std::string(invoice_ref),
                                 Decimal::from_parts(open_cents < 0 ? -open_cents : open_cents, 2)});
      }));
  if (kept) return items;
  return open_items_from_lines(pool, company_id);
}

Result<Matcher> load_suggestion_inputs(storage::Pool& pool, std::string_view company_id) {
  MatchInputs inputs;
  inputs.relations = TRY(load_relations(pool, company_id));
  inputs.templates = load_templates(pool, company_id);
  inputs.debit_account = storage::get_setting(pool, company_id, "default_debit_account", "47990");
  inputs.credit_account = storage::get_setting(pool, company_id, "default_credit_account", "80002");
  inputs.open_items = load_match_open_items(pool, company_id).value_or(std::vector<OpenItem>{});
  inputs.rules = load_enabled_match_rules(pool, company_id).value_or(std::vector<BankMatchRule>{});
  return Matcher(std::move(inputs));
}

void suggest_matches(BankStatementFile& file, const Matcher& matcher) {
  match_statements(file.statements, matcher, file.texts);
}

Result<void> drop_unknown_accounts(storage::Pool& pool, std::string_view company_id, BankStatementFile& file) {
  std::unordered_set<std::string_view> named;
  for (const BankStatement& statement : file.statements) {
    for (const BankEntry& entry : statement.entries) {
      if (entry.matched_account_id) named.insert(*entry.matched_account_id);
    }
  }
  if (named.empty()) return {};
  // The accounts travel as one JSON array, so that a file naming many never meets SQLite's limit
  // on numbered parameters; each is one search of the primary key.
  std::string list = "[";
  for (std::string_view account : named) {
    if (list.size() > 1) list += ',';
    json::append_quoted(list, account);
  }
  list += ']';
  auto rows = TRY(
      pool.fetch_all("SELECT id FROM ledger_accounts WHERE company_id = ?1 AND id IN (SELECT value FROM json_each(?2))",
                     {company_id, list}));
  std::unordered_set<std::string> known;
  for (const storage::Row& row : rows) known.insert(TRY(row.text("id")));
  std::unordered_map<std::string_view, std::string_view> reasons;  // per missing account, kept once
  for (BankStatement& statement : file.statements) {
    for (BankEntry& entry : statement.entries) {
      if (!entry.matched_account_id || known.contains(std::string(*entry.matched_account_id))) continue;
      auto [reason, fresh] = reasons.try_emplace(*entry.matched_account_id);
      if (fresh) {
        reason->second = file.texts.keep(
            fmt::format("Rekening {} bestaat niet in deze administratie: geen voorstel", *entry.matched_account_id));
      }
      entry.match_account_reason = reason->second;
      entry.matched_account_id.reset();
      entry.match_confidence = 0;
    }
  }
  return {};
}

}  // namespace mendavor::bank
