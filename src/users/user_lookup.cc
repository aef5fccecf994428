// The look-up of a referenced user.
#include "users/user_lookup.h"

#include <string>

#include "storage/pool.h"

namespace mendavor::users {

Result<void> require_user(storage::DbTransaction& db, std::string_view id) {
  if (!TRY(db.fetch_optional("SELECT 1 FROM users WHERE id = ?1", {id}))) {
    return fail(DomainError::not_found("User", std::string(id)));
  }
  return {};
}

}  // namespace mendavor::users
