// The rules of the four importers.
#include "imports/csv_importers.h"

#include <charconv>

#include <fmt/format.h>

#include "core/validation.h"
#include "currency/rate_rule.h"

namespace mendavor::imports {
namespace {

// Judges one data row at a time and answers with a verdict: skip it, refuse it with a message, or
// write it with a label and the values to store. The judges read cells by position, so each index
// must match the order of the column list above that judge. The functions at the end bind a column
// list, its number of required columns, a target table and a judge into one importer. The label of
// a written row also serves the import procedure as the key by which it recognises repeated rows,
// so it must identify the record.
std::string_view trimmed(std::string_view cell) {
  return trim_white_space(cell);
}

// Trimmed; NULL when that leaves nothing.
std::optional<std::string_view> or_null(std::string_view cell) {
  std::string_view text = trimmed(cell);
  if (text.empty()) return std::nullopt;
  return text;
}

// Trimmed; "NL" when that leaves nothing.
std::string_view or_nl(std::string_view cell) {
  std::string_view text = trimmed(cell);
  return text.empty() ? std::string_view("NL") : text;
}

// Required columns must come first, because the importer only holds a count of them: 2 here means
// id and naam.
constexpr std::string_view kRelationColumns[] = {"id",       "naam",   "contact",  "telefoon",   "email",
                                                 "website",  "kvk",    "btw_land", "btw_nummer", "straat",
                                                 "postcode", "plaats", "land"};

RowVerdict judge_relation(const RowCells& c, std::string_view company) {
  std::string_view id = trimmed(c[0]);
  if (id.empty()) return RowVerdict::skip();
  std::string_view name = trimmed(c[1]);
  if (name.empty()) return RowVerdict::refuse(fmt::format("relatie {}: naam is verplicht", id));
  // The values are the company followed by the thirteen columns in list order. Street, postal code
  // and city are passed untouched, so an empty one goes on as empty text and not as NULL like its
  // neighbours.
  return RowVerdict::write(fmt::format("relatie {}", id),
                           {company, id, name, or_null(c[2]), or_null(c[3]), or_null(c[4]), or_null(c[5]),
                            or_null(c[6]), or_nl(c[7]), or_null(c[8]), c[9], c[10], c[11], or_nl(c[12])});
}

constexpr std::string_view kVatCodeColumns[] = {"code", "omschrijving", "percentage", "rekening_te_betalen",
                                                "rekening_te_vorderen"};

RowVerdict judge_vat_code(const RowCells& c, std::string_view company) {
  std::string_view code = trimmed(c[0]);
  if (code.empty()) return RowVerdict::skip();
  std::string_view description = trimmed(c[1]);
  if (description.empty()) return RowVerdict::refuse(fmt::format("BTW-code {}: omschrijving leeg", code));
  std::string_view rate = trimmed(c[2]);
  if (rate.empty()) return RowVerdict::refuse(fmt::format("BTW-code {}: percentage leeg", code));
  // Parsing only tests the percentage; the trimmed text itself is what gets written.
  if (!Decimal::parse(rate)) return RowVerdict::refuse(fmt::format("BTW-code {}: percentage ongeldig", code));
  return RowVerdict::write(fmt::format("BTW-code {}", code),
                           {company, code, description, rate, or_null(c[3]), or_null(c[4])});
}

constexpr std::string_view kExchangeRateColumns[] = {"datum", "van", "naar", "koers"};

RowVerdict judge_exchange_rate(const RowCells& c, std::string_view) {
  std::string_view date = trimmed(c[0]), from = trimmed(c[1]), to = trimmed(c[2]), rate = trimmed(c[3]);
  // This test comes before the one for missing values, so a row with only naar and koers filled is
  // skipped, while one with only datum filled is refused.
  if (date.empty() && from.empty()) return RowVerdict::skip();
  if (date.empty() || from.empty() || to.empty() || rate.empty())
    return RowVerdict::refuse("datum/van/naar/koers leeg");
  if (auto fault = currency::exchange_rate_fault(rate, date)) return RowVerdict::refuse(std::string(*fault));
  // The date is part of the label, so the same currency pair on two dates counts as two records
  // and not as a repeat.
  return RowVerdict::write(fmt::format("koers {}/{} {}", from, to, date), {date, from, to, rate});
}

constexpr std::string_view kCurrencyColumns[] = {"code", "naam", "symbool", "decimalen", "actief"};

// Decimal digits with an optional leading "+" or "-" that fit in 64 bits; else 2.
std::int64_t decimals_of(std::string_view cell) {
  constexpr std::int64_t kDefault = 2;
  std::string_view text = trimmed(cell);
  // Only one sign is removed: "+-5" leaves "-5", which fails the digit test and gives 2.
  std::string_view digits = text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return kDefault;
  // std::from_chars accepts a leading minus but no plus, so the number is rebuilt without the
  // plus: "+3" is read as "3".
  std::string number(text.starts_with('-') ? "-" : "");
  number += digits;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A number too large for 64 bits sets an error here and falls back to 2 instead of being cut
  // off.
  return error == std::errc() && end == number.data() + number.size() ? value : kDefault;
}

// Only ASCII letters can lower-case into the words compared with, so ASCII folding is enough.
std::int64_t active_of(std::string_view cell) {
  std::string text(trimmed(cell));
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  // An unknown word such as "nee" gives 0 without refusing the row. A file without this column
  // gives 1, since its cells arrive empty.
  return text.empty() || text == "1" || text == "ja" || text == "yes" || text == "true" ? 1 : 0;
}

RowVerdict judge_currency(const RowCells& c, std::string_view) {
  std::string_view code = trimmed(c[0]);
  if (code.empty()) return RowVerdict::skip();
  std::string_view name = trimmed(c[1]);
  if (name.empty()) return RowVerdict::refuse(fmt::format("valuta {}: naam leeg", code));
  // Faulty decimals or an unknown active value never refuse a currency, as both helpers fall back
  // to a number; only a missing name does.
  return RowVerdict::write(fmt::format("valuta {}", code), {code, name, c[2], decimals_of(c[3]), active_of(c[4])});
}

}  // namespace

const CsvImporter& relations_importer() {
  // Built once on first use, which the language makes thread-safe, and the returned reference
  // stays valid while the program runs.
  static const CsvImporter kImporter{kRelationColumns, 2, ImportTable::Relations, judge_relation};
  return kImporter;
}

const CsvImporter& vat_codes_importer() {
  static const CsvImporter kImporter{kVatCodeColumns, 3, ImportTable::VatCodes, judge_vat_code};
  return kImporter;
}

const CsvImporter& exchange_rates_importer() {
  static const CsvImporter kImporter{kExchangeRateColumns, 4, ImportTable::ExchangeRates, judge_exchange_rate};
  return kImporter;
}

const CsvImporter& currencies_importer() {
  static const CsvImporter kImporter{kCurrencyColumns, 2, ImportTable::Currencies, judge_currency};
  return kImporter;
}

}  // namespace mendavor::imports
