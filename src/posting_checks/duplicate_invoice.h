// duplicate_invoice: the same relation and invoice reference on another booking of the company
// dated up to 365 days before or after this one, i.e. an invoice booked twice.
#pragma once

#include "posting_checks/posting_check.h"

namespace mendavor::posting_checks {

// One finding per distinct (relation_id, invoice_ref) pair of the booking's lines (both present
// and non-empty; compared exactly) that other bookings carry: "check.duplicate_invoice.match",
// severity warning, params invoice_ref, relation_id and matches (up to 5 booking ids, the booking
// itself left out). One query per pair; none when no line has a pair.
class DuplicateInvoiceCheck final : public PostingCheck {
 public:
  std::string_view name() const override { return "duplicate_invoice"; }
  std::vector<Warning> run(const CheckContext& context) const override;
};

}  // namespace mendavor::posting_checks
