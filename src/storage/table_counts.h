// Row counts of the main tables, for the administrator's monitor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mendavor::storage {

class Pool;

// The tables counted, in the order of the monitor's answer. Fixed names: the only text spliced
// into SQL.
inline constexpr std::array<std::string_view, 14> kCountedTables = {
    "transactions",      "transaction_lines",     "ledger_accounts", "relations", "journals",     "vat_codes",
    "documents",         "mailbox_messages",      "audit_log",       "users",     "user_invites", "approval_rules",
    "approval_requests", "transaction_questions",
};

struct TableCount {
  std::string_view table;
  std::optional<std::int64_t> rows;  // nothing when the count failed
};

// The rows of every table of kCountedTables, across all companies, in that order. A full count
// per table: meant for the monitor's occasional call, never for a request on the books.
std::vector<TableCount> count_table_rows(Pool& pool);

}  // namespace mendavor::storage
