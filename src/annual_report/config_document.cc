// The configuration document's writer and its lenient reader.
#include "annual_report/config_document.h"

#include <limits>

#include "json/writer.h"

namespace mendavor::annual_report {

namespace ar = mendavor::annual_report;

namespace {

// ---------------------------------------------------------------- writing

void optional_string(json::Writer& w, std::string_view name, const std::optional<std::string>& value) {
  w.key(name);
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}

void integer(json::Writer& w, std::string_view name, std::int64_t value) {
  w.key(name);
  w.integer(value);
}

void boolean(json::Writer& w, std::string_view name, bool value) {
  w.key(name);
  w.boolean(value);
}

// Writes the member `name` as an array of `items`, each through `write_item`.
template <class Item, class WriteItem>
void array(json::Writer& w, std::string_view name, const std::vector<Item>& items, WriteItem write_item) {
  w.key(name);
  w.begin_array();
  for (const Item& item : items) {
    w.begin_object();
    write_item(item);
    w.end_object();
  }
  w.end_array();
}

// ---------------------------------------------------------------- lenient reading

// One element of a document array, read member by member; a member that is missing or of another
// JSON type counts as absent. An element that is no object has no members at all.
class Element {
 public:
  explicit Element(const json::Value& value) : value_(value) {}

  std::optional<std::string> text(std::string_view name) const {
    const json::Value* member = value_.find(name);
    if (!member || !member->is_string()) return std::nullopt;
    return member->as_string();
  }
  std::string text_or(std::string_view name, std::string_view fallback) const {
    return text(name).value_or(std::string(fallback));
  }
  // A JSON integer within 64 bits; 2.5, 2.0 and 1e2 count as absent.
  std::optional<std::int64_t> whole(std::string_view name) const {
    const json::Value* member = value_.find(name);
    if (!member || !member->is_number()) return std::nullopt;
    return member->as_i64();
  }
  std::optional<bool> flag(std::string_view name) const {
    const json::Value* member = value_.find(name);
    if (!member || !member->is_bool()) return std::nullopt;
    return member->as_bool();
  }

 private:
  const json::Value& value_;
};

// Each element of the document's array `name` through `read_item`, which gives nothing for an
// element to leave out. A missing member, or one that is no array, gives none.
template <class Item, class ReadItem>
std::vector<Item> read_array(const json::Value& document, std::string_view name, ReadItem read_item) {
  std::vector<Item> items;
  const json::Value* array = document.find(name);
  if (!array || !array->is_array()) return items;
  items.reserve(array->as_array().size());
  for (const json::Value& value : array->as_array()) {
    std::optional<Item> item = read_item(Element(value));
    if (item) items.push_back(std::move(*item));
  }
  return items;
}

std::optional<ar::AnnualReportSection> read_section(const Element& e) {
  return ar::AnnualReportSection{
      .id = e.whole("local_id").value_or(0),
      .company_id = {},
      .parent = e.text_or("parent", ""),
      .sort_order = e.whole("sort_order").value_or(0),
      .label = e.text_or("label", ""),
      .show_detail = e.flag("show_detail").value_or(true),
      .calculated = e.flag("calculated").value_or(false),
      .calculated_formula = e.text("calculated_formula"),
  };
}

std::optional<ConfigPlacement> read_placement(const Element& e) {
  ConfigPlacement placement{
      .section_local_id = e.whole("section_local_id"),
      .section_parent = e.text("section_parent"),
      .section_label = e.text("section_label"),
      .account_id = e.text_or("account_id", ""),
      .sub_label = e.text("sub_label"),
      .sort_order = e.whole("sort_order").value_or(0),
  };
  if (placement.account_id.empty()) return std::nullopt;
  return placement;
}

std::optional<ConfigText> read_text(const Element& e) {
  auto key = e.text("key");
  if (!key || key->empty()) return std::nullopt;
  return ConfigText{.key = std::move(*key), .value = e.text_or("value", "")};
}

std::optional<ar::Stakeholder> read_stakeholder(const Element& e) {
  auto id = e.text("id");
  if (!id || id->empty()) return std::nullopt;
  return ar::Stakeholder{
      .id = std::move(*id),
      .company_id = {},
      .name = e.text_or("name", ""),
      .role = e.text_or("role", "partner"),
      .share_pct = e.text_or("share_pct", "100.00"),
      .capital_account_id = e.text("capital_account_id"),
      .current_account_id = e.text("current_account_id"),
      .interest_rate_pct = e.text_or("interest_rate_pct", "0"),
      .sort_order = e.whole("sort_order").value_or(0),
  };
}

std::optional<ConfigProfitShare> read_profit_share(const Element& e) {
  auto stakeholder = e.text("stakeholder_id");
  const std::int64_t year = e.whole("fiscal_year").value_or(0);
  // The column holds 32-bit years: a larger number names no year rather than a wrapped one.
  if (!stakeholder || stakeholder->empty() || year == 0 || year < std::numeric_limits<std::int32_t>::min() ||
      year > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return ConfigProfitShare{
      .stakeholder_id = std::move(*stakeholder),
      .fiscal_year = year,
      .share_pct = e.text_or("share_pct", "0"),
      .fixed_interest_amount = e.text_or("fixed_interest_amount", "0"),
      .notes = e.text("notes"),
  };
}

std::optional<ar::FixedAsset> read_fixed_asset(const Element& e) {
  auto id = e.text("id");
  if (!id || id->empty()) return std::nullopt;
  return ar::FixedAsset{
      .id = std::move(*id),
      .company_id = {},
      .description = e.text_or("description", ""),
      .category = e.text("category"),
      .purchase_date = e.text_or("purchase_date", ""),
      .purchase_price = e.text_or("purchase_price", "0"),
      .depreciation_method = e.text_or("depreciation_method", ar::kLinearMethod),
      .depreciation_years = e.whole("depreciation_years").value_or(ar::kDefaultDepreciationYears),
      .asset_account_id = e.text("asset_account_id"),
      .accumulated_depreciation_account_id = e.text("accumulated_depreciation_account_id"),
      .expense_account_id = e.text("expense_account_id"),
      .disposed_date = e.text("disposed_date"),
      .residual_value = e.text_or("residual_value", ar::kDefaultResidualValue),
      .notes = e.text("notes"),
  };
}

std::optional<coa::SuggestionRule> read_suggestion_rule(const Element& e) {
  coa::SuggestionRule rule{
      .id = std::nullopt,
      .scope = e.text_or("scope", coa::kScopeCompany),
      .company_id = std::nullopt,
      .prefix = e.text_or("prefix", ""),
      .account_type = e.text_or("account_type", "any"),
      .section_label = e.text_or("section_label", ""),
      .priority = e.whole("priority").value_or(0),
      .notes = e.text("notes"),
  };
  if (rule.prefix.empty() || rule.section_label.empty()) return std::nullopt;
  return rule;
}

std::optional<coa::ExclusionRule> read_exclusion_rule(const Element& e) {
  coa::ExclusionRule rule{
      .id = std::nullopt,
      .scope = e.text_or("scope", coa::kScopeCompany),
      .company_id = std::nullopt,
      .match_type = e.text_or("match_type", "prefix"),
      .pattern = e.text_or("pattern", ""),
      .target_scope = e.text_or("target_scope", "pl_all"),
      .notes = e.text("notes"),
  };
  if (rule.pattern.empty()) return std::nullopt;
  return rule;
}

}  // namespace

std::string write_config_document(const AnnualReportConfig& config, std::string_view exported_at,
                                  std::string_view source_company_id, bool include_global_rules) {
  json::Writer w;
  w.begin_object();
  integer(w, "version", 1);
  w.string_member("exported_at", exported_at);
  w.string_member("source_company_id", source_company_id);
  boolean(w, "include_global_rules", include_global_rules);
  array(w, "sections", config.sections, [&](const ar::AnnualReportSection& s) {
    integer(w, "local_id", s.id);
    w.string_member("parent", s.parent);
    integer(w, "sort_order", s.sort_order);
    w.string_member("label", s.label);
    boolean(w, "show_detail", s.show_detail);
    boolean(w, "calculated", s.calculated);
    optional_string(w, "calculated_formula", s.calculated_formula);
  });
  array(w, "section_accounts", config.section_accounts, [&](const ConfigPlacement& p) {
    integer(w, "section_local_id", p.section_local_id.value_or(0));
    optional_string(w, "section_parent", p.section_parent);
    optional_string(w, "section_label", p.section_label);
    w.string_member("account_id", p.account_id);
    optional_string(w, "sub_label", p.sub_label);
    integer(w, "sort_order", p.sort_order);
  });
  array(w, "texts", config.texts, [&](const ConfigText& t) {
    w.string_member("key", t.key);
    w.string_member("value", t.value);
  });
  array(w, "stakeholders", config.stakeholders, [&](const ar::Stakeholder& s) {
    w.string_member("id", s.id);
    w.string_member("name", s.name);
    w.string_member("role", s.role);
    w.string_member("share_pct", s.share_pct);
    optional_string(w, "capital_account_id", s.capital_account_id);
    optional_string(w, "current_account_id", s.current_account_id);
    optional_string(w, "interest_rate_pct", s.interest_rate_pct);
    integer(w, "sort_order", s.sort_order);
  });
  array(w, "profit_shares", config.profit_shares, [&](const ConfigProfitShare& p) {
    w.string_member("stakeholder_id", p.stakeholder_id);
    integer(w, "fiscal_year", p.fiscal_year);
    w.string_member("share_pct", p.share_pct);
    w.string_member("fixed_interest_amount", p.fixed_interest_amount);
    optional_string(w, "notes", p.notes);
  });
  array(w, "fixed_assets", config.fixed_assets, [&](const ar::FixedAsset& a) {
    w.string_member("id", a.id);
    w.string_member("description", a.description);
    optional_string(w, "category", a.category);
    w.string_member("purchase_date", a.purchase_date);
    w.string_member("purchase_price", a.purchase_price);
    w.string_member("depreciation_method", a.depreciation_method);
    integer(w, "depreciation_years", a.depreciation_years);
    optional_string(w, "asset_account_id", a.asset_account_id);
    optional_string(w, "accumulated_depreciation_account_id", a.accumulated_depreciation_account_id);
    optional_string(w, "expense_account_id", a.expense_account_id);
    optional_string(w, "disposed_date", a.disposed_date);
    w.string_member("residual_value", a.residual_value);
    optional_string(w, "notes", a.notes);
  });
  array(w, "suggestion_rules", config.rules.suggestions, [&](const coa::SuggestionRule& r) {
    w.string_member("scope", r.scope);
    w.string_member("prefix", r.prefix);
    w.string_member("account_type", r.account_type);
    w.string_member("section_label", r.section_label);
    integer(w, "priority", r.priority);
    optional_string(w, "notes", r.notes);
  });
  array(w, "exclusion_rules", config.rules.exclusions, [&](const coa::ExclusionRule& r) {
    w.string_member("scope", r.scope);
    w.string_member("match_type", r.match_type);
    w.string_member("pattern", r.pattern);
    w.string_member("target_scope", r.target_scope);
    optional_string(w, "notes", r.notes);
  });
  w.end_object();
  return std::move(w).take();
}

AnnualReportConfig read_config_document(const json::Value& document) {
  AnnualReportConfig config;
  if (!document.is_object()) return config;
  config.sections = read_array<ar::AnnualReportSection>(document, "sections", read_section);
  config.section_accounts = read_array<ConfigPlacement>(document, "section_accounts", read_placement);
  config.texts = read_array<ConfigText>(document, "texts", read_text);
  config.stakeholders = read_array<ar::Stakeholder>(document, "stakeholders", read_stakeholder);
  config.profit_shares = read_array<ConfigProfitShare>(document, "profit_shares", read_profit_share);
  config.fixed_assets = read_array<ar::FixedAsset>(document, "fixed_assets", read_fixed_asset);
  config.rules.suggestions = read_array<coa::SuggestionRule>(document, "suggestion_rules", read_suggestion_rule);
  config.rules.exclusions = read_array<coa::ExclusionRule>(document, "exclusion_rules", read_exclusion_rule);
  return config;
}

std::optional<std::string> document_source_company(const json::Value& document) {
  const json::Value* source = document.find("source_company_id");
  if (!source || !source->is_string()) return std::nullopt;
  return source->as_string();
}

}  // namespace mendavor::annual_report
