// The keyword-based proposals: GET /reclassify-suggestions proposes, for accounts whose
// description holds a keyword of the description table, the section of the company's tree the
// keyword names unless the account is already there (writes nothing); POST /auto-assign-mappings
// places every account not yet placed anywhere by its RGS code, its description keywords or its
// number class, in one transaction.
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "annual_report/account_balances.h"
#include "annual_report/proposal_store.h"
#include "annual_report/section_proposals.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/annual_report/proposal_handlers.h"
#include "api/routes/annual_report/proposal_records.h"
#include "core/clock.h"
#include "core/text_case.h"
#include "json/record.h"

namespace mendavor::api::annual_report {

namespace store = mendavor::annual_report::store;
using mendavor::annual_report::BalanceMap;
using mendavor::annual_report::sum_account_balances;
namespace {

namespace proposals = mendavor::annual_report;
using proposals::SectionLabelIndex;
using store::LabeledSection;
using store::ProposalAccount;

std::int32_t current_utc_year() { return static_cast<int>(clock::today_utc().year()); }

struct Reclassification {
  const ProposalAccount* account = nullptr;
  Decimal balance;
  const LabeledSection* current = nullptr;  // null when the account is not placed
  const LabeledSection* suggested = nullptr;
  std::string_view keyword;
};

void write_reclassification(json::Writer& w, const Reclassification& item) {
  w.begin_object();
  w.string_member("account_id", item.account->id);
  w.string_member("description", item.account->description);
  w.string_member("account_type", item.account->account_type);
  w.string_member("net_balance", item.balance.to_string());
  w.string_member("net_abs", item.balance.abs().to_string());
  w.key("current_section_id");
  if (item.current) {
    w.integer(item.current->id);
  } else {
    w.null();
  }
  w.key("current_section_label");
  if (item.current) {
    w.string(item.current->label);
  } else {
    w.null();
  }
  w.key("suggested_section_id");
  w.integer(item.suggested->id);
  w.string_member("suggested_section_label", item.suggested->label);
  w.string_member("suggested_section_parent", item.suggested->parent);
  w.string_member("matched_keyword", item.keyword);
  w.end_object();
}

}  // namespace

Reply suggest_reclassifications(RequestContext& ctx) {
  auto query = TRY(ctx.query<FiscalYearQuery<std::optional<std::int32_t>>>());
  auto company = TRY(ctx.require_sent_company_access(query.company_id));
  const std::int32_t year = query.fiscal_year.value_or(current_utc_year());

  const auto sections = TRY(store::list_section_labels(ctx.pool(), company));
  SectionLabelIndex index(SectionLabelIndex::OnEqualLabels::KeepFirst);
  std::unordered_map<std::int64_t, const LabeledSection*> by_id;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    index.add(sections[i].label, i);
    by_id.emplace(sections[i].id, &sections[i]);
  }
  std::unordered_map<std::string, const LabeledSection*> placed_in;
  for (const auto& [account_id, section_id] : TRY(store::list_placements(ctx.pool(), company))) {
    if (auto it = by_id.find(section_id); it != by_id.end()) placed_in[account_id] = it->second;
  }
  const auto accounts = TRY(store::list_proposal_accounts(ctx.pool(), company));
  std::vector<std::string> ids;
  ids.reserve(accounts.size());
  for (const ProposalAccount& account : accounts) ids.push_back(account.id);
  const BalanceMap balances = TRY(sum_account_balances(ctx.pool(), company, year, ids));

  std::vector<Reclassification> items;
  for (const ProposalAccount& account : accounts) {
    auto match = proposals::match_description_keyword(lower_case_unicode(account.description));
    if (!match) continue;
    auto at = index.find(match->section_label);
    if (!at) continue;
    const LabeledSection* current = nullptr;
    if (auto it = placed_in.find(account.id); it != placed_in.end()) current = it->second;
    if (current && current->id == sections[*at].id) continue;
    auto balance = balances.find(account.id);
    items.push_back({&account, balance == balances.end() ? Decimal() : balance->second, current, &sections[*at],
                     match->keyword});
  }
  std::stable_sort(items.begin(), items.end(), [](const Reclassification& a, const Reclassification& b) {
    return a.balance.abs() > b.balance.abs();
  });

  json::Writer w;
  w.begin_object();
  w.key("fiscal_year");
  w.integer(year);
  w.key("count");
  w.integer(static_cast<std::int64_t>(items.size()));
  w.key("items");
  w.begin_array();
  for (const Reclassification& item : items) write_reclassification(w, item);
  w.end_array();
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply auto_assign_sections(RequestContext& ctx) {
  auto body = TRY(ctx.body<AutoAssignBody>());
  auto company = TRY(ctx.require_sent_company_access(body.company_id));
  std::int64_t added = 0;
  std::int64_t already_mapped = 0;
  std::int64_t no_match = 0;
  auto plan = [&](const store::AssignmentInput& input) -> Result<std::vector<std::pair<std::string, std::int64_t>>> {
    if (input.sections.empty()) return fail(DomainError::validation("error.annual_report.no_sections"));
    SectionLabelIndex index(SectionLabelIndex::OnEqualLabels::KeepLast);
    for (std::size_t i = 0; i < input.sections.size(); ++i) index.add(input.sections[i].label, i);
    std::vector<std::pair<std::string, std::int64_t>> planned;
    for (const ProposalAccount& account : input.accounts) {
      if (input.placed.contains(account.id)) continue;
      // The first rule that gives a label decides, whether or not the company has its section.
      std::optional<std::string_view> label;
      if (account.rgs_code) {
        if (const auto* prefix = proposals::find_rgs_prefix(*account.rgs_code)) label = prefix->section_label;
      }
      if (!label && !account.description.empty()) {
        if (auto match = proposals::match_description_keyword(lower_case_unicode(account.description))) {
          label = match->section_label;
        }
      }
      if (!label) label = proposals::account_class_label(account.id);
      auto at = label ? index.find(*label) : std::nullopt;
      if (!at) {
        ++no_match;
        continue;
      }
      planned.emplace_back(account.id, input.sections[*at].id);
    }
    added = static_cast<std::int64_t>(planned.size());
    already_mapped = static_cast<std::int64_t>(input.placed.size());
    return planned;
  };
  TRY(store::assign_sections(ctx.pool(), company, plan));

  json::Writer w;
  w.begin_object();
  w.string_member("status", "ok");
  for (auto [name, value] : {std::pair<std::string_view, std::int64_t>{"added", added},
                             {"skipped_already_mapped", already_mapped},
                             {"skipped_no_match", no_match}}) {
    w.key(name);
    w.integer(value);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

}  // namespace mendavor::api::annual_report
