// libFuzzer target for the CAMT.053 reader (the shared XML reader and the record layer included).
//
// Properties checked on every input, besides "no crash, no sanitizer report": a fault is an
// Import error with a non-empty text; a file that reads has dated statements.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bank/camt053.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mendavor;
  auto file = bank::parse_camt053(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!file) {
    if (file.error().kind() != DomainError::Kind::Import || file.error().text().empty()) std::abort();
    return 0;
  }
  for (const bank::BankStatement& statement : file->statements) {
    if (!statement.from_date || !statement.to_date || *statement.to_date < *statement.from_date) std::abort();
  }
  return 0;
}
