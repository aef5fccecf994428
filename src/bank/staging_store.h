// The staging inbox `bank_staging_lines`: staging an imported file (one row per entry, once per
// company and dedup hash), and the list, count and dismissal of a company's unbooked lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_statement.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::bank {

// SHA-256 of "company|date|amount|side|description" as 64 lower-case hex digits: the key that
// makes a second import of the same line add nothing. The n-th of equal lines in one upload
// (`repeat` n >= 2) hashes "|n" after the description, so that each is staged once. The booking
// of staged lines computes the first's hash from the same texts.
std::string staging_dedup_hash(std::string_view company_id, std::string_view date, std::string_view amount,
                               std::string_view side, std::string_view description, int repeat = 1);

// Stages every entry of `file` for `company_id` in one write transaction. A line whose company and
// hash are staged already is skipped; any other failing insert fails the whole import (Storage)
// and nothing of the file stays staged. Equal lines of the file (same date, amount, side and
// description) are staged as many times as the file has them, each repeat with `repeat_of` the
// first one's hash; importing the file again adds none of them. Thread-safe (the unique index
// settles concurrent imports). A skipped line whose unbooked row sits on no account, or on another
// account of this upload, is moved to its statement's account (an earlier reader put the lines of
// a multi-account file on its last account); a row on an account the upload does not name is
// another account's equal line and stays where it is.
Result<void> stage_statement_file(storage::Pool& pool, std::string_view company_id, const BankStatementFile& file);

// One unbooked staged line as the inbox lists it.
struct StagingLine {
  std::int64_t id = 0;
  std::string date;
  std::string amount;
  std::string credit_debit;
  std::string description;
  std::optional<std::string> counterparty_name;
  std::optional<std::string> counterparty_iban;
  std::optional<std::string> bank_account_iban;
  std::optional<std::string> suggested_account_id;
  std::optional<std::string> suggested_relation_id;
  std::optional<std::string> suggested_invoice_ref;
  std::string imported_at;
};

// The company's unbooked lines: latest import first, then latest statement date, then highest id.
Result<std::vector<StagingLine>> list_staging_lines(storage::Pool& pool, std::string_view company_id);
Result<std::int64_t> count_staging_lines(storage::Pool& pool, std::string_view company_id);
struct DismissOutcome {
  std::int64_t dismissed = 0;           // lines this call set to "dismissed"
  std::vector<std::int64_t> not_found;  // ids the company has no line for, in request order, once each
};
// Sets the unbooked lines among `ids` of the company to "dismissed", one statement per id (a
// booked, dismissed or repeated id counts nothing; an unknown or foreign one is listed as not
// found).
Result<DismissOutcome> dismiss_staging_lines(storage::Pool& pool, std::string_view company_id,
                                             std::span<const std::int64_t> ids);

}  // namespace mendavor::bank
