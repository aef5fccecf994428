// The plain records of bulk edit: the filter that selects booking lines, the change an edit makes
// to them, one selected line and the preview. Their JSON codecs live with the bulk-edit routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mendavor::bookings {

// Which bookings and lines a bulk edit selects; a criterion that is absent is off.
struct BulkFilter {
  std::optional<std::string> account_id;
  std::optional<std::string> journal_id;
  std::optional<std::string> date_from;  // compared as text with the stored dates, inclusive
  std::optional<std::string> date_to;
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> relation_id;  // a booking with any line for the relation
};

// The change a bulk edit makes to the selected booking lines (`action` of the bulk-edit request).
// Read in the object and the positional form.
struct BulkAction {
  struct MoveAccount {
    std::string new_account_id;
    friend bool operator==(const MoveAccount&, const MoveAccount&) = default;
  };
  struct ChangeVatCode {
    std::string from_vat_code_id;
    std::string to_vat_code_id;
    friend bool operator==(const ChangeVatCode&, const ChangeVatCode&) = default;
  };
  struct AddAttachment {
    std::string filename;
    std::string mime_type;
    std::string data_base64;
    friend bool operator==(const AddAttachment&, const AddAttachment&) = default;
  };
  struct RecomputeMargin {
    friend bool operator==(const RecomputeMargin&, const RecomputeMargin&) = default;
  };

  // Alternatives in the order of their wire names.
  std::variant<MoveAccount, ChangeVatCode, AddAttachment, RecomputeMargin> value;

  friend bool operator==(const BulkAction&, const BulkAction&) = default;
};

// One selected booking line.
struct BulkSampleRow {
  std::int64_t transaction_id = 0;
  std::string date;
  std::string journal_id;
  std::string description;
  std::string line_account_id;
  std::string line_amount;  // the stored text, unchanged
  std::string debit_credit;
  std::int32_t fiscal_year = 0;
  std::int32_t period_number = 0;
  bool period_closed = false;  // a booking without a period row counts as open
};

// What an apply would change: the counts, the first lines and the action's warning keys.
struct BulkPreview {
  std::int64_t transaction_count = 0;
  std::int64_t line_count = 0;
  std::int64_t closed_period_count = 0;
  std::vector<BulkSampleRow> sample;
  std::vector<std::string> warnings;
};

}  // namespace mendavor::bookings
