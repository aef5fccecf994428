// private_account: private words in the booking description and in the descriptions of its ledger
// accounts, then shopping and leisure keywords.
#include "posting_checks/private_account.h"

#include "core/text_case.h"
#include "storage/pool.h"

namespace mendavor::posting_checks {
namespace {

template <std::size_t N>
std::optional<std::string_view> first_contained(const std::array<std::string_view, N>& words, std::string_view text) {
  for (std::string_view word : words) {
    if (text.find(word) != std::string_view::npos) return word;
  }
  return std::nullopt;
}

// "SELECT ... WHERE company_id = ?1 AND id IN (?2,?3,...)": one numbered parameter per line.
std::string accounts_sql(std::size_t count) {
  std::string sql = "SELECT id, description FROM ledger_accounts WHERE company_id = ?1 AND id IN (";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) sql += ',';
    sql += fmt::format("?{}", i + 2);
  }
  sql += ')';
  return sql;
}

}  // namespace

std::vector<Warning> PrivateAccountCheck::run(const CheckContext& context) const {
  std::vector<Warning> warnings;
  const Transaction& booking = context.transaction;
  std::string description = lower_case_unicode(booking.description);

  bool explicit_found = false;
  if (auto keyword = first_contained(kPrivateWords, description)) {
    explicit_found = true;
    warnings.push_back(Warning{std::string(name()),
                               Severity::Critical,
                               "check.private_account.explicit",
                               {{"keyword", std::string(*keyword)}}});
  }

  if (!booking.lines.empty()) {
    storage::Params params{context.company_id};
    params.reserve(booking.lines.size() + 1);
    for (const auto& line : booking.lines) params.emplace_back(line.account_id);
    // A failing query makes no finding from accounts; the keyword search below still runs.
    if (auto rows = context.pool.fetch_all(accounts_sql(booking.lines.size()), params)) {
      for (const auto& row : *rows) {
        std::string id = row.lenient_text("id").value_or("");
        std::string account_description = row.lenient_text("description").value_or("");
        if (!first_contained(kPrivateWords, lower_case_unicode(account_description))) continue;
        warnings.push_back(
            Warning{std::string(name()),
                    Severity::Info,
                    "check.private_account.account_named_private",
                    {{"account_id", std::move(id)}, {"account_description", std::move(account_description)}}});
      }
    }
  }

  // A booking already called private needs no guess from its category.
  if (!explicit_found) {
    if (auto category = first_contained(kCategoryKeywords, description)) {
      warnings.push_back(Warning{std::string(name()),
                                 Severity::Warning,
                                 "check.private_account.suspicious_category",
                                 {{"category", std::string(*category)}}});
    }
  }
  return warnings;
}

}  // namespace mendavor::posting_checks
