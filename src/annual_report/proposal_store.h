// The statements of the annual report's proposals (section suggestions, reclassification,
// automatic assignment) and multi-year figures: a company's section labels, its placements and
// its chart of accounts as these routes read them, and the automatic assignment's one
// transaction. No JSON and no HTTP here.
//
// Every function filters by the company it is given (the caller has checked access). Failure:
// Storage with the database's text. Thread-safe: each read borrows a pool connection for its own
// statement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report::store {

struct LabeledSection {
  std::int64_t id = 0;
  std::string label;
  std::string parent;
  bool calculated = false;  // a calculated row holds no accounts
};

// The company's sections by parent key, sort order, then id (the order in which equal labels
// meet a SectionLabelIndex).
Result<std::vector<LabeledSection>> list_section_labels(storage::Pool& pool, std::string_view company_id);

// A ledger account as the proposals read it. A description that does not read is empty, a
// category or RGS code that does not read is none.
struct ProposalAccount {
  std::string id;
  std::string description;
  std::string account_type;
  std::optional<std::string> category;
  std::optional<std::string> rgs_code;
};

// The company's ledger accounts by id (text order).
Result<std::vector<ProposalAccount>> list_proposal_accounts(storage::Pool& pool, std::string_view company_id);

// (account id, section id) of the company's placements in sections of the same company, in no
// particular order.
Result<std::vector<std::pair<std::string, std::int64_t>>> list_placements(storage::Pool& pool,
                                                                          std::string_view company_id);

// What the automatic assignment decides on, read inside its transaction (the suggestion rules,
// which belong to the chart of accounts, are read by the caller before it).
struct AssignmentInput {
  std::unordered_set<std::string> placed;  // account ids with a placement in any section
  std::vector<LabeledSection> sections;
  std::vector<ProposalAccount> accounts;
};
// (account id, section id) pairs to place, in order; or the error that ends the assignment.
using AssignmentPlanner =
    std::function<Result<std::vector<std::pair<std::string, std::int64_t>>>(const AssignmentInput&)>;

// In one immediate transaction: reads the company's placed accounts, sections and ledger accounts,
// asks `plan` which accounts to place, and inserts each planned pair (sort order 0, no sub label;
// a pair that exists already is left as it is). Reading inside the transaction means two
// assignments at once cannot both place the same account. A failure of `plan` or of a statement
// writes nothing.
Result<void> assign_sections(storage::Pool& pool, std::string_view company_id, const AssignmentPlanner& plan);

}  // namespace mendavor::annual_report::store
