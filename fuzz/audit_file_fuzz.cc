// libFuzzer target for the reading entry of audit files: the dialect test and both readers (CLAIR
// with its encoding rule, XAF 3.2), with the shared XML reader and the record layer.
//
// Properties checked on every input, besides "no crash, no sanitizer report": a fault is an
// Import error with a non-empty text; a file that reads keeps no empty optional text, and every
// CLAIR booking lies in a period from 1 to 12.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "xaf/audit_file_reader.h"

namespace {

void check(const std::optional<std::string>& text) {
  if (text && text->empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mendavor;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool clair = xaf::is_clair(bytes);
  auto file = xaf::parse_audit_file(bytes);
  if (!file) {
    if (file.error().kind() != DomainError::Kind::Import || file.error().text().empty()) std::abort();
    return 0;
  }
  for (const xaf::ParsedRelation& relation : file->relations) {
    check(relation.contact);
    check(relation.email);
    check(relation.tax_ident);
    check(relation.tax_registration_country);
  }
  for (const xaf::ParsedTransaction& booking : file->transactions) {
    if (clair && (booking.period_number < 1 || booking.period_number > 12)) std::abort();
    for (const xaf::ParsedTransactionLine& line : booking.lines) {
      check(line.doc_ref);
      check(line.relation_id);
      check(line.invoice_ref);
    }
  }
  return 0;
}
