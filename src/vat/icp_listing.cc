// The ICP listing: classifying the quarter's lines, totalling per relation, ordering the items.
#include "vat/icp_listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/text_case.h"
#include "core/validation.h"
#include "storage/settings.h"
#include "vat/icp_store.h"

namespace mendavor::vat {
namespace {

// Builds a quarter's listing in two stages. build_icp_listing checks the quarter, reads the two
// account settings and loads the lines; icp_listing_from_lines then works on those values alone.
// Each line goes through classify, which skips it, reports it, or passes it on to Totals, where
// the amounts gather per relation. Only after the last line are the items taken out, summed into
// the column totals and sorted. A total that overflows ends the whole computation with a failure
// instead of a partial listing.
constexpr std::array<std::string_view, 26> kMemberStates = {
    "AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU",
    "IE", "IT", "LV", "LT", "LU", "MT", "PL", "PT", "RO", "SK", "SI", "ES", "SE",
};

// The day each quarter ends on.
constexpr std::array<std::string_view, 4> kQuarterEnds = {"03-31", "06-30", "09-30", "12-31"};

DomainError overflow() {
  return DomainError::internal("an ICP listing total overflows the decimal range");
}

// On overflow `total` keeps its old value, because the sum is assigned only after the check.
Result<void> add_to(Decimal& total, const Decimal& amount) {
  auto sum = total.checked_add(amount);
  if (!sum) return fail(overflow());
  total = *sum;
  return {};
}

// Drops the space character alone, so "DE 123 456" becomes "DE123456"; tabs and other white space
// stay.
std::string without_blanks(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c != ' ') kept.push_back(c);
  }
  return kept;
}

// Credit lines count positive, debit lines negative; an amount that does not read counts as zero.
Decimal signed_amount(const IcpLine& line) {
  const Decimal amount = Decimal::parse(line.amount).value_or(Decimal());
  return line.debit_credit == "Credit" ? amount : -amount;
}

// The per-relation totals in the order the relations were first met, so that the output does
// not depend on a hash order.
class Totals {
 public:
  // REQUIRES: the line has a relation id, which classify checks before it calls this.
  Result<void> count(const IcpLine& line, std::string country, std::string vat_number, bool goods) {
    const std::string& relation_id = *line.relation_id;
    // A new relation is given the index its item is about to take in items_; a known one keeps its
    // index, and the size passed here is ignored. Removing or reordering items_ while counting
    // would break these indexes.
    auto [at, added] = index_.try_emplace(relation_id, items_.size());
    if (added) items_.push_back(IcpItem{.relation_id = relation_id});
    IcpItem& item = items_[at->second];
    // Written again for every line, so the relation's last counted line decides these three
    // fields.
    item.country_code = std::move(country);
    item.vat_number = std::move(vat_number);
    item.relation_name = line.relation_name.value_or(relation_id);
    return add_to(goods ? item.goods : item.services, signed_amount(line));
  }
  // Callable only on an rvalue, as it moves the items out while index_ still holds their old
  // positions; count must not be called afterwards.
  std::vector<IcpItem> take() && { return std::move(items_); }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<IcpItem> items_;
};

// Whether the line's relation holds an ICP supply; warnings for the lines that cannot be listed.
Result<void> classify(const IcpLine& line, const IcpAccounts& accounts, Totals& totals,
                      std::vector<IcpWarning>& warnings) {
  if (!line.relation_id) {
    warnings.push_back({IcpIssue::NoRelation, line.account_id, {}, {}});
    return {};
  }
  const std::string& relation_id = *line.relation_id;
  std::string country = upper_case_unicode(line.country.value_or(""));
  std::string vat_number = upper_case_unicode(without_blanks(line.tax_ident.value_or("")));
  if (country.empty()) {
    warnings.push_back({IcpIssue::MissingCountry, relation_id, {}, {}});
    return {};
  }
  // The country is tested before the VAT number, so a relation outside the listed states gives no
  // warning about a missing number. The prefix may view into `country`, so it must not be used
  // once `country` is moved below.
  const auto prefix = member_state_vat_prefix(country);
  if (!prefix) return {};  // the Netherlands or outside the EU: no ICP supply
  if (vat_number.empty()) {
    warnings.push_back({IcpIssue::MissingVatNumber, relation_id, {}, {}});
    return {};
  }
  // A mismatch does not stop the line: country "GR" with number "GR123" warns with expected "EL"
  // and is still counted.
  if (!vat_number.starts_with(*prefix)) {
    warnings.push_back({IcpIssue::VatPrefixMismatch, relation_id, std::string(*prefix), vat_number});
  }
  // The goods list wins when an account is in both lists; a line on any other account counts as
  // services.
  const bool goods = std::ranges::find(accounts.goods, line.account_id) != accounts.goods.end();
  return totals.count(line, std::move(country), std::move(vat_number), goods);
}

bool item_before(const IcpItem& a, const IcpItem& b) {
  if (a.country_code != b.country_code) return a.country_code < b.country_code;
  return a.relation_name < b.relation_name;
}

IcpListing empty_listing(std::int32_t year, std::uint8_t quarter) {
  IcpListing listing;
  listing.year = year;
  listing.quarter = quarter;
  // Quarter 2 gives month 3 * 2 - 2 = 4 and the second quarter end: "2024-04-01" to "2024-06-30".
  // A quarter outside 1 to 4 would index past kQuarterEnds.
  listing.period_from = fmt::format("{}-{:02}-01", year, 3 * quarter - 2);
  listing.period_to = fmt::format("{}-{}", year, kQuarterEnds[quarter - 1]);
  return listing;
}

}  // namespace

std::vector<std::string> parse_icp_accounts(std::string_view setting) {
  std::vector<std::string> accounts;
  // The `<=` allows a last, empty piece after a trailing comma. "80003," is cut at 5, then start
  // is 6, the size; that empty piece is dropped and start becomes 7, which ends the loop.
  for (std::size_t start = 0; start <= setting.size();) {
    std::size_t comma = setting.find(',', start);
    if (comma == std::string_view::npos) comma = setting.size();
    std::string_view piece = trim_white_space(setting.substr(start, comma - start));
    if (!piece.empty()) accounts.emplace_back(piece);
    start = comma + 1;
  }
  return accounts;
}

std::optional<std::string_view> member_state_vat_prefix(std::string_view country_code) {
  if (std::ranges::find(kMemberStates, country_code) == kMemberStates.end()) return std::nullopt;
  return country_code == "GR" ? std::string_view("EL") : country_code;
}

std::string icp_amount_text(const Decimal& amount) {
  // The sign is read before the cut, which can leave only zeros and lose it.
  std::string text = amount.is_negative() ? "-" : "";
  std::string digits = amount.abs().trunc_dp(2).to_string();
  const std::size_t point = digits.find('.');
  const std::size_t decimals = point == std::string::npos ? 0 : digits.size() - point - 1;
  if (point == std::string::npos) digits += '.';
  // After the cut there are at most two decimals, so the subtraction cannot go below zero: "12.5"
  // has one and gets one "0", "7" becomes "7." and gets two.
  digits.append(2 - decimals, '0');
  return text + digits;
}

Result<IcpListing> icp_listing_from_lines(std::int32_t year, std::uint8_t quarter, const IcpAccounts& accounts,
                                          std::span<const IcpLine> lines) {
  IcpListing listing = empty_listing(year, quarter);
  Totals totals;
  for (const IcpLine& line : lines) TRY(classify(line, accounts, totals, listing.warnings));
  for (IcpItem& item : std::move(totals).take()) {
    // Tested per column at full precision: goods of 50 with services of -50 stay listed although
    // their total is zero.
    if (item.goods.is_zero() && item.services.is_zero()) continue;
    item.total = item.goods;
    TRY(add_to(item.total, item.services));
    // The column totals add the amounts as printed, cut to two decimals.
    TRY(add_to(listing.total_goods, item.goods.trunc_dp(2)));
    TRY(add_to(listing.total_services, item.services.trunc_dp(2)));
    listing.items.push_back(std::move(item));
  }
  listing.grand_total = listing.total_goods;
  TRY(add_to(listing.grand_total, listing.total_services));
  // Items equal in country and name keep the order in which their relations were first met.
  std::ranges::stable_sort(listing.items, item_before);
  return listing;
}

Result<IcpListing> build_icp_listing(storage::Pool& pool, std::string_view company_id, std::int32_t year,
                                     std::uint8_t quarter) {
  if (quarter < 1 || quarter > 4)
    return fail(DomainError::validation(fmt::format("error.invalid_quarter|quarter={}", quarter)));
  IcpAccounts accounts{parse_icp_accounts(storage::get_setting(pool, company_id, "icp_goods_accounts", "80003")),
                       parse_icp_accounts(storage::get_setting(pool, company_id, "icp_services_accounts", ""))};
  // load_icp_lines requires at least one account, so this return must come before the call.
  if (accounts.goods.empty() && accounts.services.empty()) return empty_listing(year, quarter);
  std::vector<std::string> listed = accounts.goods;
  listed.insert(listed.end(), accounts.services.begin(), accounts.services.end());
  const auto lines = TRY(load_icp_lines(pool, company_id, year, 3 * quarter - 2, 3 * quarter, listed));
  return icp_listing_from_lines(year, quarter, accounts, lines);
}

}  // namespace mendavor::vat
