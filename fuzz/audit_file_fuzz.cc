// libFuzzer target for the reading entry of audit files: the dialect test and both readers (CLAIR
// with its encoding rule, XAF 3.2), with the shared XML reader and the record layer.
//
// Properties checked on every input, besides "no crash, no sanitizer report": a fault is an
// Import error with a non-empty text; a file that reads keeps no empty optional text, and every
// CLAIR booking lies in a period from 1 to 12; the streamed reading (bookings handed on while it
// reads, as the import does) ends as the plain one: the same fault text, or the same file once
// the bookings handed on are put before the ones kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xaf/audit_file_reader.h"

namespace {

void check(const std::optional<std::string>& text) {
  if (text && text->empty()) std::abort();
}

struct HandedOn final : mendavor::xaf::BookingStream {
  bool lead = false;
  std::vector<mendavor::xaf::ParsedTransaction> handed;
  void lead_in(mendavor::xaf::ParsedLeadIn) override {
    if (lead) std::abort();
    lead = true;
  }
  void bookings(std::vector<mendavor::xaf::ParsedTransaction> batch) override {
    if (!lead || batch.empty()) std::abort();
    std::move(batch.begin(), batch.end(), std::back_inserter(handed));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mendavor;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool clair = xaf::is_clair(bytes);
  auto file = xaf::parse_audit_file(bytes);
  HandedOn stream;
  auto streamed = xaf::parse_audit_file(bytes, stream);
  if (file.has_value() != streamed.has_value()) std::abort();
  if (!file && streamed.error().text() != file.error().text()) std::abort();
  if (file) {
    std::move(streamed->transactions.begin(), streamed->transactions.end(), std::back_inserter(stream.handed));
    streamed->transactions = std::move(stream.handed);
    if (!(*streamed == *file)) std::abort();
  }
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
