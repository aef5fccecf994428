// The four detectors of the anomaly list, run one after the other over the same lines.
#include "bookings/anomaly_detection.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "core/text_case.h"
#include "core/validation.h"

namespace mendavor::bookings {
namespace {

// Judges candidate bookings against history bookings and against each other, and collects the
// deviations as anomalies. `detect_anomalies` runs four passes over the same lines; each pass
// first builds its own index by account, booking or relation, then walks it and reports
// candidates. The passes share no state except one set: the bookings reported as duplicate
// invoices go on to the possible-duplicate pass, which therefore has to run after it. The indexes
// hold string views into `lines`, so the lines must stay unchanged until the passes are done,
// while the anomalies own their strings. A decimal overflow in a pass ends the whole run as one
// failure.
constexpr std::array<std::string_view, 4> kKindTexts = {"amount_outlier", "account_vat_combo", "duplicate_invoice",
                                                        "possible_duplicate"};

// The usual range of an account needs this many history amounts.
constexpr std::size_t kMinHistoryAmounts = 12;
// An account is judged for unusual VAT combinations from this many history bookings on.
constexpr std::int64_t kMinAccountUsage = 8;
// Two bookings this many days apart or fewer can be double bookings.
constexpr std::int64_t kMaxDaysApart = 10;

// A scale factor of the MAD that makes it estimate the standard deviation of normal data.
const Decimal kMadScale = Decimal::from_parts(14826, 4);
// Half the width of the usual range in scaled MADs, so a larger factor reports fewer outliers.
const Decimal kSpreadFactor = Decimal(4);

// Hashes a booking id together with an account or relation id. The text half is a view, so a
// container with this hash must not outlive the lines it was filled from.
struct TxAccountHash {
  std::size_t operator()(const std::pair<std::int64_t, std::string_view>& key) const noexcept {
    return std::hash<std::int64_t>{}(key.first) * 31 + std::hash<std::string_view>{}(key.second);
  }
};
using TxAccountSet = std::unordered_set<std::pair<std::int64_t, std::string_view>, TxAccountHash>;

// VAT lines give false here too, so VAT amounts count neither towards a range nor towards a
// booking's total.
bool is_profit_loss(const AnomalyLine& line) {
  return line.line_class == LineClass::ProfitLossAccountLine;
}

// ---------------------------------------------------------------- amount outliers

struct Range {
  // Both bounds still count as usual: an amount equal to `low` or `high` is not reported.
  Decimal low;
  Decimal high;
};

// Computes the range per account from history lines alone, so that a candidate's odd amount cannot
// widen the range it is judged by. An account with too little history, or with no spread in it,
// gets no entry and is not judged. With median 100 and MAD 10 the spread is 10 x 1.4826 x 4 =
// 59.304, and the range runs from 40.696 to 159.304. The keys are views into `lines`.
std::unordered_map<std::string_view, Range> typical_ranges(std::span<const AnomalyLine> lines,
                                                           const CandidateSet& candidates) {
  std::unordered_map<std::string_view, std::vector<Decimal>> history;
  for (const AnomalyLine& line : lines) {
    if (is_profit_loss(line) && !candidates.contains(line.transaction_id)) {
      history[line.account_id].push_back(line.amount);
    }
  }
  std::unordered_map<std::string_view, Range> ranges;
  std::vector<Decimal> deviations;
  for (auto& [account, amounts] : history) {
    if (amounts.size() < kMinHistoryAmounts) continue;
    // `median_of_sorted` relies on ascending input, hence a sort here and another one for the
    // deviations, whose order differs from that of the amounts.
    std::sort(amounts.begin(), amounts.end());
    const Decimal median = median_of_sorted(amounts);
    deviations.clear();
    for (const Decimal& amount : amounts) deviations.push_back((amount - median).abs());
    std::sort(deviations.begin(), deviations.end());
    const Decimal mad = median_of_sorted(deviations);
    // A zero MAD would shrink the range to the median itself and make every other amount an
    // outlier.
    if (mad.is_zero()) continue;  // more than half of the amounts equal the median
    const Decimal spread = (mad * kMadScale) * kSpreadFactor;
    ranges.emplace(account, Range{median - spread, median + spread});
  }
  return ranges;
}

void find_amount_outliers(std::span<const AnomalyLine> lines, const CandidateSet& candidates,
                          std::vector<Anomaly>& out) {
  const auto ranges = typical_ranges(lines, candidates);
  if (ranges.empty()) return;
  TxAccountSet reported;
  for (const AnomalyLine& line : lines) {
    if (!is_profit_loss(line) || !candidates.contains(line.transaction_id)) continue;
    auto range = ranges.find(line.account_id);
    if (range == ranges.end()) continue;
    if (line.amount >= range->second.low && line.amount <= range->second.high) continue;
    // Reached by outlying amounts only, so an ordinary line on the same account does not use up
    // the report. The first outlying line per booking and account is reported; a booking can still
    // appear once for each of several accounts.
    if (!reported.emplace(line.transaction_id, line.account_id).second) continue;
    out.push_back({line.transaction_id,
                   Anomaly::AmountOutlier{line.amount, range->second.low, range->second.high, line.account_id}});
  }
}

// ---------------------------------------------------------------- account and VAT combinations

struct BookingAccounts {
  std::int64_t transaction_id = 0;
  std::vector<std::string_view> posting;  // distinct, in order of first appearance
  std::vector<std::string_view> vat;      // distinct, sorted once all lines are in
  std::string vat_key;                    // the sorted set joined by NUL bytes
};

void add_distinct(std::vector<std::string_view>& list, std::string_view value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// How many history bookings of an account carried one VAT set, with the set kept as a list for the
// report because the map key holds it in joined form.
struct VatSetCount {
  std::int64_t count = 0;
  std::vector<std::string_view> accounts;
};

// `bookings` is the sum of the counts in `sets`, since a booking adds one to each.
struct AccountUsage {
  std::int64_t bookings = 0;
  std::unordered_map<std::string, VatSetCount> sets;  // by vat_key
};

std::vector<std::string> owned(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

// Collects the distinct accounts per booking, counts the VAT sets seen with each posting account
// in history, then reports candidates whose set is new to the account. Having no VAT lines is a
// set like any other, with the empty key. If 8 history bookings on an account all used VAT account
// V, a candidate on it without VAT is reported, with V as the usual set.
void find_account_vat_combos(std::span<const AnomalyLine> lines, const CandidateSet& candidates,
                             std::vector<Anomaly>& out) {
  std::vector<BookingAccounts> bookings;
  std::unordered_map<std::int64_t, std::size_t> index;
  for (const AnomalyLine& line : lines) {
    if (line.line_class == LineClass::OtherLine) continue;
    // The map holds positions rather than pointers because `bookings` may reallocate while it
    // grows.
    auto [at, added] = index.try_emplace(line.transaction_id, bookings.size());
    if (added) bookings.push_back({line.transaction_id, {}, {}, {}});
    BookingAccounts& booking = bookings[at->second];
    // Accounts are kept once per booking, so several lines on one account count as one use of it.
    // A booking with VAT lines alone has no posting accounts and adds nothing to the usage.
    add_distinct(line.line_class == LineClass::VatLine ? booking.vat : booking.posting, line.account_id);
  }
  for (BookingAccounts& booking : bookings) {
    // Sorting makes the key independent of the line order. The NUL after each account keeps the
    // set "1", "23" apart from the set "12", "3".
    std::sort(booking.vat.begin(), booking.vat.end());
    for (std::string_view account : booking.vat) {
      booking.vat_key.append(account);
      booking.vat_key.push_back('\0');
    }
  }

  std::unordered_map<std::string_view, AccountUsage> usage;
  for (const BookingAccounts& booking : bookings) {
    if (candidates.contains(booking.transaction_id)) continue;
    for (std::string_view account : booking.posting) {
      AccountUsage& used = usage[account];
      ++used.bookings;
      VatSetCount& set = used.sets[booking.vat_key];
      if (set.count++ == 0) set.accounts = booking.vat;
    }
  }

  for (const BookingAccounts& booking : bookings) {
    if (!candidates.contains(booking.transaction_id)) continue;
    for (std::string_view account : booking.posting) {
      auto used = usage.find(account);
      // With 7 history bookings the account is still skipped, with 8 it is judged. Passing this
      // test also means `sets` has at least one entry.
      if (used == usage.end() || used->second.bookings < kMinAccountUsage) continue;
      if (used->second.sets.contains(booking.vat_key)) continue;
      // The most frequent set; among equally frequent ones the first by its key, so that the
      // answer does not change between calls.
      const std::pair<const std::string, VatSetCount>* usual = nullptr;
      for (const auto& entry : used->second.sets) {
        if (!usual || entry.second.count > usual->second.count ||
            (entry.second.count == usual->second.count && entry.first < usual->first)) {
          usual = &entry;
        }
      }
      out.push_back({booking.transaction_id,
                     Anomaly::AccountVatCombo{std::string(account), owned(booking.vat),
                                              usual ? owned(usual->second.accounts) : std::vector<std::string>{}}});
    }
  }
}

// ---------------------------------------------------------------- duplicate invoices

std::unordered_set<std::int64_t> find_duplicate_invoices(std::span<const AnomalyLine> lines,
                                                         const CandidateSet& candidates, std::vector<Anomaly>& out) {
  // The bookings that share a relation and a normalised reference. History bookings are collected
  // too, because a candidate may repeat an invoice booked long ago.
  struct Group {
    std::string_view relation_id;
    std::string ref;
    std::vector<std::int64_t> transactions;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> index;
  std::string key;
  for (const AnomalyLine& line : lines) {
    if (!line.relation_id || !line.invoice_ref) continue;
    auto ref = normalised_invoice_ref(*line.invoice_ref);
    if (!ref) continue;
    key.assign(*line.relation_id);
    key.push_back('\0');
    key.append(*ref);
    auto [at, added] = index.try_emplace(key, groups.size());
    if (added) groups.push_back({*line.relation_id, std::move(*ref), {}});
    std::vector<std::int64_t>& ids = groups[at->second].transactions;
    // Drops repeats from neighbouring lines cheaply; repeats further apart are removed after the
    // sort below.
    if (ids.empty() || ids.back() != line.transaction_id) ids.push_back(line.transaction_id);
  }

  std::unordered_set<std::int64_t> reported;
  for (Group& group : groups) {
    std::vector<std::int64_t>& ids = group.transactions;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // A single id left means that several lines of one booking carry the same reference, which is
    // no duplicate.
    if (ids.size() < 2) continue;
    for (std::int64_t id : ids) {
      if (!candidates.contains(id)) continue;
      // Names the lowest other id: among 5, 9 and 12, booking 5 points to 9, while 9 and 12 both
      // point to 5.
      const std::int64_t other = id != ids[0] ? ids[0] : ids[1];
      // A booking with references in several groups is reported for the first of them, in order of
      // first appearance.
      if (!reported.insert(id).second) continue;
      out.push_back({id, Anomaly::DuplicateInvoice{other, std::string(group.relation_id), group.ref}});
    }
  }
  return reported;
}

// ---------------------------------------------------------------- possible duplicates

void find_possible_duplicates(std::span<const AnomalyLine> lines, const CandidateSet& candidates,
                              const std::unordered_set<std::int64_t>& duplicate_invoices, std::vector<Anomaly>& out) {
  // The profit-and-loss lines of one booking for one relation, added up; a booking with two
  // relations gives two entries.
  struct Entry {
    std::int64_t transaction_id = 0;
    std::string_view relation_id;
    Decimal total;
    std::int64_t day = 0;  // days since the epoch of the first line's date
    std::optional<std::string> ref;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::pair<std::int64_t, std::string_view>, std::size_t, TxAccountHash> index;
  for (const AnomalyLine& line : lines) {
    if (!is_profit_loss(line) || !line.relation_id) continue;
    auto [at, added] = index.try_emplace({line.transaction_id, *line.relation_id}, entries.size());
    if (added) entries.push_back({line.transaction_id, *line.relation_id, Decimal(), to_epoch_days(line.date), {}});
    Entry& entry = entries[at->second];
    entry.total += line.amount;
    // Keeps the first reference that is more than white space; a blank one leaves `ref` empty for
    // a later line to fill.
    if (!entry.ref && line.invoice_ref) entry.ref = normalised_invoice_ref(*line.invoice_ref);
  }

  struct Group {
    std::vector<const Entry*> entries;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> group_index;
  std::string key;
  for (const Entry& entry : entries) {
    // Totals that cancel out to zero would otherwise match each other without saying anything
    // about a repeated booking.
    if (entry.total.is_zero()) continue;
    key.assign(entry.relation_id);
    key.push_back('\0');
    key.append(entry.total.normalized().to_string());  // equal values, whatever their scales
    auto [at, added] = group_index.try_emplace(key, groups.size());
    if (added) groups.emplace_back();
    // The pointer stays valid because `entries` no longer grows from here on.
    groups[at->second].entries.push_back(&entry);
  }

  std::unordered_set<std::int64_t> reported;
  // Reports `entry` with its first qualifying partner and ignores later ones. Bookings already
  // listed as duplicate invoices are left out, so one repeat does not show up as two kinds.
  auto report = [&](const Entry& entry, const Entry& other, std::int64_t days) {
    if (!candidates.contains(entry.transaction_id) || duplicate_invoices.contains(entry.transaction_id)) return;
    if (!reported.insert(entry.transaction_id).second) return;
    out.push_back({entry.transaction_id, Anomaly::PossibleDuplicate{entry.total, other.transaction_id, days,
                                                                    std::string(entry.relation_id)}});
  };
  for (Group& group : groups) {
    auto& list = group.entries;
    if (list.size() < 2) continue;
    // The order by day keeps `days` from going negative and allows the early break; the id settles
    // equal days, so the partner chosen does not depend on the input order.
    std::sort(list.begin(), list.end(), [](const Entry* a, const Entry* b) {
      return a->day != b->day ? a->day < b->day : a->transaction_id < b->transaction_id;
    });
    for (std::size_t i = 0; i < list.size(); ++i) {
      // For days 1, 8 and 15, the pairs 1 and 8 and 8 and 15 are 7 apart and match, while 1 and 15
      // are 14 apart and end the inner loop.
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        const std::int64_t days = list[j]->day - list[i]->day;
        if (days > kMaxDaysApart) break;  // sorted by date: every later partner is further away
        // Two equal references were already handled as a duplicate invoice, and two different ones
        // point to separate invoices. The search goes on, since a later partner may have no
        // reference.
        if (list[i]->ref && list[j]->ref) continue;
        // Either side may be the candidate, so both directions are tried and `report` drops the
        // history side.
        report(*list[i], *list[j], days);
        report(*list[j], *list[i], days);
      }
    }
  }
}

}  // namespace

std::string_view anomaly_kind_text(AnomalyKind kind) {
  // The enum value is the index, so `kKindTexts`, `AnomalyKind` and the variant in `Anomaly` must
  // keep the same order.
  return kKindTexts[static_cast<std::size_t>(kind)];
}

std::optional<AnomalyKind> anomaly_kind_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kKindTexts.size(); ++i) {
    if (kKindTexts[i] == text) return static_cast<AnomalyKind>(i);
  }
  return std::nullopt;
}

// Mirrors the filters of the four passes; a pass that starts to use other lines needs this
// condition widened, or callers will drop its input.
bool takes_part(const AnomalyLine& line) {
  return line.line_class != LineClass::OtherLine || (line.relation_id && line.invoice_ref);
}

// For 1, 2, 4, 10 the middle values are 2 and 4, which gives 3. The order of the input is not
// checked.
Decimal median_of_sorted(std::span<const Decimal> sorted) {
  const std::size_t n = sorted.size();
  if (n == 0) return Decimal();
  if (n % 2 == 1) return sorted[n / 2];
  return (sorted[n / 2 - 1] + sorted[n / 2]) / Decimal(2);
}

std::vector<std::string> sorted_vat_set(std::vector<std::string> accounts) {
  std::sort(accounts.begin(), accounts.end());
  accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());
  return accounts;
}

// " INV-7 " and "inv-7" both become "inv-7". An empty result keeps blank references from matching
// one another.
std::optional<std::string> normalised_invoice_ref(std::string_view ref) {
  std::string_view trimmed = trim_white_space(ref);
  if (trimmed.empty()) return std::nullopt;
  return lower_case_unicode(trimmed);
}

Result<std::vector<Anomaly>> detect_anomalies(std::span<const AnomalyLine> lines, const CandidateSet& candidates) {
  if (candidates.empty()) return std::vector<Anomaly>{};
  // Medians, ranges and totals can all throw on overflow; anything found before that is discarded
  // with the failure.
  try {
    std::vector<Anomaly> outliers;
    find_amount_outliers(lines, candidates, outliers);
    std::vector<Anomaly> combos;
    find_account_vat_combos(lines, candidates, combos);
    std::vector<Anomaly> invoices;
    const auto duplicate_invoices = find_duplicate_invoices(lines, candidates, invoices);
    std::vector<Anomaly> duplicates;
    find_possible_duplicates(lines, candidates, duplicate_invoices, duplicates);

    std::vector<Anomaly> found = std::move(outliers);
    for (auto* part : {&combos, &invoices, &duplicates}) {
      found.insert(found.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
    }
    return found;
  } catch (const DecimalOverflow& overflow) {
    return fail(DomainError::internal("anomaly detection: amounts beyond the decimal range", {overflow.what()}));
  }
}

}  // namespace mendavor::bookings
