// The request bodies of the books property: bookings drafted from the company's chart, sound or with
// one fault of the kinds that used to reach the books, and their JSON forms per route.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books_property_fixture.h"

namespace mendavor::api::testing::property {

// Ids that no step ever creates: a reference to one names nothing.
inline constexpr std::string_view kMissingAccount = "7777";
inline constexpr std::string_view kMissingJournal = "NOJ";
inline constexpr std::string_view kMissingRelation = "R404";
inline constexpr std::string_view kMissingCurrency = "QQQ";
inline constexpr std::string_view kMissingGroup = "grp_nobody";

// What is wrong with a drafted booking, if anything.
enum class Fault {
  None,
  Foreign,  // none either: a sound booking in a stored currency with a rate
  MissingAccount,
  MissingJournal,
  MissingRelation,
  MissingCurrency,
  OddAmount,
  ZeroLines,
  BadPeriod,
  BadYear,
  DateOutsideYear,
};

inline bool is_fault(Fault fault) {
  return fault != Fault::None && fault != Fault::Foreign;
}

struct LineDraft {
  std::string account;
  std::string amount;
  bool debit = true;
  std::optional<std::string> relation;
  std::optional<std::string> base_amount;  // the client's own amount in euros
};

struct BookingDraft {
  std::string journal;
  std::string description;
  int period = 1;
  int year = 2024;
  std::string date;
  std::vector<LineDraft> lines;
  std::optional<std::string> currency;
  std::optional<std::string> exchange_rate;
  std::string why;  // the fault, or "sound"
};

inline std::string company_query() {
  return fmt::format("company_id={}", BooksProperty::kCompany);
}

inline bool contains(const std::vector<std::string>& items, std::string_view item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// A multipart form of one file part.
inline std::string file_form(std::string_view file, std::string_view filename) {
  return fmt::format("--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{}\"\r\n\r\n{}\r\n--B--\r\n",
                     filename, file);
}

inline std::string cents_text(std::int64_t cents) {
  return fmt::format("{}.{:02}", cents / 100, cents % 100);
}

inline std::string quoted_or_null(const std::optional<std::string>& text) {
  return text ? fmt::format("\"{}\"", *text) : "null";
}

// Debit amounts and credits that split their sum, in cents; both sides get at least one line.
inline std::vector<std::pair<std::int64_t, bool>> balanced_cents(Dice& dice, int count) {
  const int debits = dice.pick(1, count - 1);
  std::vector<std::pair<std::int64_t, bool>> lines;
  std::int64_t sum = 0;
  for (int i = 0; i < debits; ++i) {
    const std::int64_t cents = dice.pick(1, 250'000);
    sum += cents;
    lines.emplace_back(cents, true);
  }
  const int credits = static_cast<int>(std::min<std::int64_t>(count - debits, sum));
  std::int64_t left = sum;
  for (int i = 0; i < credits; ++i) {
    const std::int64_t cents = i + 1 == credits ? left : dice.pick(1, static_cast<int>(left - (credits - i - 1)));
    left -= cents;
    lines.emplace_back(cents, false);
  }
  return lines;
}

inline Fault pick_fault(Dice& dice) {
  const int roll = dice.pick(0, 99);
  if (roll < 55) return Fault::None;
  if (roll < 65) return Fault::Foreign;
  static const std::vector<Fault> kFaults = {Fault::MissingAccount,  Fault::MissingJournal, Fault::MissingRelation,
                                             Fault::MissingCurrency, Fault::OddAmount,      Fault::ZeroLines,
                                             Fault::BadPeriod,       Fault::BadYear,        Fault::DateOutsideYear};
  return dice.one_of(kFaults);
}

// A booking of 2 to 4 lines on the chart's accounts, in a period of `year` of `calendar`, with
// `fault` worked in; nothing when the chart cannot carry a sound booking (fewer than two accounts
// a line may name, no journal).
std::optional<BookingDraft> draft_booking(Dice& dice, const Chart& chart, Fault fault,
                                          const model::FiscalCalendar& calendar, std::int32_t year);

// The Transaction form of the booking routes (create with id 0, update with the booking's id).
std::string transaction_json(std::int64_t id, const BookingDraft& draft);

}  // namespace mendavor::api::testing::property
