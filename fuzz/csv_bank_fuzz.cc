// libFuzzer target for the CSV statement reader and its line splitter.
//
// The first input byte picks the mapping (separator, header, signed amounts, a mark column, a
// column beyond any line); the rest is the file. Properties checked besides "no crash, no
// sanitizer report": a fault is an Import error starting with "Line "; a file that reads has one
// statement whose entries carry no negative amount.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bank/csv_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mendavor;
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  bank::CsvColumnMapping mapping;
  constexpr char kSeparators[] = {',', ';', '\t', '"'};
  mapping.delimiter = kSeparators[pick & 3];
  mapping.has_header = pick & 4;
  mapping.amount_is_signed = pick & 8;
  if (pick & 16) mapping.credit_debit_column = 3;
  if (pick & 32) mapping.reference_column = static_cast<std::uint64_t>(-1);
  if (pick & 64) mapping.date_format = "%d-%m-%Y";
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto file = bank::parse_csv_bank(std::move(text), mapping, "NL01");
  if (!file) {
    if (file.error().kind() != DomainError::Kind::Import || !file.error().text().starts_with("Line ")) std::abort();
    return 0;
  }
  if (file->statements.size() != 1) std::abort();
  for (const bank::BankEntry& entry : file->statements.front().entries) {
    if (entry.amount.is_negative()) std::abort();
  }
  return 0;
}
