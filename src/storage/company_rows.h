// The company row as other rooms need it: whether a company exists, and its name and city. The
// company administration itself (creation, list, purge) lives in companies/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::storage {

struct CompanyRow {
  std::string name;
  std::optional<std::string> city;
};

// Whether a complete company (ordinary or scenario) has exactly this id: one that bulk work is
// still making or removing (company_batches.h) does not exist for any reader. Failure: Storage.
Result<bool> company_exists(Pool& pool, std::string_view company_id);
Result<bool> company_exists(DbTransaction& db, std::string_view company_id);
// Whether any company row has the id, unfinished ones too: an id a new company cannot take.
// Failure: Storage.
Result<bool> company_id_taken(Pool& pool, std::string_view company_id);
Result<bool> company_id_taken(DbTransaction& db, std::string_view company_id);

// NotFound "Company" (with the id as sent) unless the company exists. Failure: Storage.
Result<void> require_company(Pool& pool, std::string_view company_id);
Result<void> require_company(DbTransaction& db, std::string_view company_id);
// The same for any company row, unfinished ones too: a writer inside the work that makes the
// company (the request that reaches it was checked with require_company).
Result<void> require_company_row(DbTransaction& db, std::string_view company_id);

// A company id that no company has yet: `stamped` itself, else `stamped` with "_2", "_3", ...
// added (a scenario's id stamps the second it was made in, and two may be made in one second).
// Failure: AlreadyExists "Company" when a thousand are taken; Storage. REQUIRES: `db` holds the
// write lock, so no other request takes the id between the look-up and the caller's insert.
Result<std::string> free_company_id(DbTransaction& db, const std::string& stamped);
Result<std::string> free_company_id(Lease& db, const std::string& stamped);

// The company's name and city; nullopt when no company has the id. Failure: Storage.
Result<std::optional<CompanyRow>> find_company(Pool& pool, std::string_view company_id);

// The company's name for a title or a file, else its id (when no company has the id).
// Failure: Storage.
Result<std::string> company_name_or_id(Pool& pool, std::string_view company_id);

}  // namespace mendavor::storage
