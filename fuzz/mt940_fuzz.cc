// libFuzzer target for the MT940 reader.
//
// Properties checked on every input, besides "no crash, no sanitizer report": a fault is an
// Import error with a non-empty text; a file that reads has statements with an account or an
// entry, and no entry with a negative amount.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bank/mt940.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mendavor;
  auto file = bank::parse_mt940(std::string(reinterpret_cast<const char*>(data), size));
  if (!file) {
    if (file.error().kind() != DomainError::Kind::Import || file.error().text().empty()) std::abort();
    return 0;
  }
  for (const bank::BankStatement& statement : file->statements) {
    if (statement.account_iban.empty() && statement.entries.empty()) std::abort();
    for (const bank::BankEntry& entry : statement.entries) {
      if (entry.amount.is_negative()) std::abort();
    }
  }
  return 0;
}
