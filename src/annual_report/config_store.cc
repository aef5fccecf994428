// The configuration export's reads and the import's one transaction, with bound parameters only.
// The kinds are read and written through the statements of their own stores, so that an import
// writes exactly what the register routes write.
#include "annual_report/config_store.h"

#include <algorithm>
#include <map>

#include "annual_report/annual_report_store.h"
#include "annual_report/fixed_asset_store.h"
#include "annual_report/stakeholder_store.h"
#include "crypto/random.h"
#include "storage/row.h"

namespace mendavor::annual_report::store {
namespace {

namespace ar = mendavor::annual_report;
using storage::Row;

// The company's placements whose section is its own.
constexpr std::string_view kPlacements =
    "SELECT sa.section_id, s.parent, s.label, sa.account_id, sa.sub_label, sa.sort_order "
    "FROM annual_report_section_accounts sa "
    "JOIN annual_report_sections s ON s.id = sa.section_id AND s.company_id = sa.company_id "
    "WHERE sa.company_id = ?1 ORDER BY s.parent, s.sort_order, sa.sort_order";

// The company's section with that parent key and label, and its stakeholder of that name: when
// there are several, the first the company's index holds (the lowest sort order).
constexpr std::string_view kSectionByLabel =
    "SELECT id FROM annual_report_sections WHERE company_id = ?1 AND parent = ?2 AND label = ?3 LIMIT 1";

constexpr std::string_view kStakeholderByName =
    "SELECT id FROM stakeholders WHERE company_id = ?1 AND name = ?2 LIMIT 1";

// The deletions of a replacing import, children first.
constexpr std::string_view kReplacedKinds[] = {
    "DELETE FROM annual_report_section_accounts WHERE company_id = ?1",
    "DELETE FROM annual_report_sections WHERE company_id = ?1",
    "DELETE FROM annual_report_texts WHERE company_id = ?1",
    "DELETE FROM partner_profit_shares WHERE company_id = ?1",
    "DELETE FROM stakeholders WHERE company_id = ?1",
    "DELETE FROM fixed_assets WHERE company_id = ?1",
};

Result<std::vector<ConfigPlacement>> read_placements(storage::Pool& pool, std::string_view company_id) {
  auto rows = TRY(pool.fetch_all(kPlacements, {company_id}));
  std::vector<ConfigPlacement> placements;
  placements.reserve(rows.size());
  for (const Row& row : rows) {
    placements.push_back({
        .section_local_id = TRY(row.int64("section_id")),
        .section_parent = TRY(row.text("parent")),
        .section_label = TRY(row.text("label")),
        .account_id = TRY(row.text("account_id")),
        .sub_label = TRY(row.optional_text("sub_label")),
        .sort_order = TRY(row.int64("sort_order")),
    });
  }
  return placements;
}

// The id of the company's section with that parent key and label, if any.
Result<std::optional<std::int64_t>> find_section(storage::DbTransaction& tx, std::string_view company_id,
                                                 std::string_view parent, std::string_view label) {
  auto row = TRY(tx.fetch_optional(kSectionByLabel, {company_id, parent, label}));
  if (!row) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(TRY(row->int64("id")));
}

// The sections in document order; local id -> the id of the section standing for it.
Result<std::map<std::int64_t, std::int64_t>> write_sections(storage::DbTransaction& tx, std::string_view company_id,
                                                            const std::vector<AnnualReportSection>& sections) {
  std::map<std::int64_t, std::int64_t> ids;
  for (const AnnualReportSection& given : sections) {
    auto id = TRY(find_section(tx, company_id, given.parent, given.label));
    if (!id) {
      AnnualReportSection section = given;
      section.company_id = std::string(company_id);
      // A parent that is no root key is refused here by the table's check.
      id = TRY(insert_section(tx, section));
    }
    ids[given.id] = *id;
  }
  return ids;
}

Result<void> write_placements(storage::DbTransaction& tx, std::string_view company_id,
                              const std::vector<ConfigPlacement>& placements,
                              const std::map<std::int64_t, std::int64_t>& sections) {
  for (const ConfigPlacement& p : placements) {
    std::optional<std::int64_t> section;
    if (p.section_local_id) {
      if (auto mapped = sections.find(*p.section_local_id); mapped != sections.end()) section = mapped->second;
    }
    if (!section && p.section_parent && p.section_label) {
      section = TRY(find_section(tx, company_id, *p.section_parent, *p.section_label));
    }
    if (!section || *section == 0) continue;
    TRY(place_account(tx, SectionAccount{
                              .section_id = *section,
                              .company_id = std::string(company_id),
                              .account_id = p.account_id,
                              .sub_label = p.sub_label,
                              .sort_order = p.sort_order,
                          }));
  }
  return {};
}

// The stakeholders in document order; document id -> the id of the stakeholder standing for it.
Result<std::map<std::string, std::string, std::less<>>> write_stakeholders(
    storage::DbTransaction& tx, std::string_view company_id, const std::vector<ar::Stakeholder>& stakeholders) {
  std::map<std::string, std::string, std::less<>> ids;
  for (const ar::Stakeholder& given : stakeholders) {
    if (auto found = TRY(tx.fetch_optional(kStakeholderByName, {company_id, given.name}))) {
      ids[given.id] = TRY(found->text("id"));
      continue;
    }
    ar::Stakeholder stakeholder = given;
    stakeholder.id = TRY(crypto::new_uuid_v4());
    stakeholder.company_id = std::string(company_id);
    TRY(insert_stakeholder(tx, stakeholder));
    ids[given.id] = std::move(stakeholder.id);
  }
  return ids;
}

}  // namespace

Result<AnnualReportConfig> read_report_config(storage::Pool& pool, std::string_view company_id,
                                              bool include_global_rules) {
  AnnualReportConfig config;
  config.sections = TRY(list_sections(pool, company_id, std::nullopt));
  config.section_accounts = TRY(read_placements(pool, company_id));
  for (auto& [key, value] : TRY(list_texts(pool, company_id))) {
    config.texts.push_back({.key = std::move(key), .value = std::move(value)});
  }
  config.stakeholders = TRY(list_stakeholders(pool, company_id));
  for (ProfitShareRow& row : TRY(list_profit_shares(pool, company_id, std::nullopt))) {
    config.profit_shares.push_back({
        .stakeholder_id = std::move(row.stakeholder_id),
        .fiscal_year = row.fiscal_year,
        .share_pct = std::move(row.share_pct),
        .fixed_interest_amount = row.fixed_interest_amount.value_or("0"),
        .notes = std::move(row.notes),
    });
  }
  config.fixed_assets = TRY(load_fixed_assets(pool, company_id));
  config.rules = TRY(coa::export_rules(pool, company_id, include_global_rules, "both"));
  return config;
}

Result<void> import_report_config(storage::Pool& pool, std::string_view company_id, const AnnualReportConfig& config,
                                  bool replace) {
  // Immediate: the lookups by label, name and id decide the writes.
  auto tx = TRY(pool.begin_immediate());
  if (replace) {
    for (std::string_view sql : kReplacedKinds) TRY(tx.execute(sql, {company_id}));
    TRY(coa::delete_company_rules(tx, company_id));
  }
  const auto sections = TRY(write_sections(tx, company_id, config.sections));
  TRY(write_placements(tx, company_id, config.section_accounts, sections));
  for (const ConfigText& text : config.texts) TRY(upsert_text(tx, company_id, text.key, text.value));
  const auto stakeholders = TRY(write_stakeholders(tx, company_id, config.stakeholders));
  for (const ConfigProfitShare& share : config.profit_shares) {
    const auto mapped = stakeholders.find(share.stakeholder_id);
    // An id the document does not map must be one of the company's own stakeholders.
    TRY(save_profit_share(tx, company_id,
                          ProfitShareRow{
                              .id = std::nullopt,
                              .company_id = std::string(company_id),
                              .stakeholder_id = mapped != stakeholders.end() ? mapped->second : share.stakeholder_id,
                              .fiscal_year = static_cast<std::int32_t>(share.fiscal_year),
                              .share_pct = share.share_pct,
                              .fixed_interest_amount = share.fixed_interest_amount,
                              .notes = share.notes,
                          }));
  }
  for (const ar::FixedAsset& given : config.fixed_assets) {
    ar::FixedAsset asset = given;
    asset.company_id = std::string(company_id);
    TRY(insert_fixed_asset_unless_taken(tx, asset));
  }
  TRY(coa::insert_rules(tx, std::string(company_id), config.rules));
  return tx.commit();
}

Result<void> import_config_document(storage::Pool& pool, std::string_view company_id, const json::Value& document,
                                    bool replace, bool with_global_rules) {
  AnnualReportConfig config = read_config_document(document);
  if (!with_global_rules) {
    auto global = [](const auto& rule) { return rule.scope == coa::kScopeGlobal; };
    std::erase_if(config.rules.suggestions, global);
    std::erase_if(config.rules.exclusions, global);
  }
  return import_report_config(pool, company_id, config, replace);
}

}  // namespace mendavor::annual_report::store
