// libFuzzer target for the XAF 3.2 reader (the shared XML reader and the record layer included).
//
// Properties checked on every input, besides "no crash, no sanitizer report": a fault is an
// Import error with a non-empty text; a file that reads keeps no empty optional text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "xaf/xaf32_reader.h"

namespace {

void check(const std::optional<std::string>& text) {
  if (text && text->empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mendavor;
  auto file = xaf::read_xaf32(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!file) {
    if (file.error().kind() != DomainError::Kind::Import || file.error().text().empty()) std::abort();
    return 0;
  }
  for (const xaf::ParsedRelation& relation : file->relations) {
    check(relation.contact);
    check(relation.email);
    check(relation.tax_ident);
    for (const BankAccount& account : relation.bank_accounts) check(account.bank_id);
  }
  for (const xaf::ParsedTransaction& booking : file->transactions) {
    for (const xaf::ParsedTransactionLine& line : booking.lines) {
      check(line.doc_ref);
      check(line.relation_id);
      check(line.invoice_ref);
    }
  }
  return 0;
}
