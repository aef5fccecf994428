// The groups of a company: their permission keys and members, and the changes to them. Every
// statement binds its values and names the company. Each change runs in one BEGIN IMMEDIATE
// transaction together with the checks it relies on (the group exists, the name is free), so it
// is written whole or not at all. Thread-safe (each call borrows pool connections for its own
// duration).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/pool.h"
#include "users/deletion_check.h"

namespace mendavor::users {

struct GroupSummary {
  std::string id;
  std::string name;
  std::string description;
  bool is_system = false;
  std::string created_at;
  std::int64_t member_count = 0;
  std::int64_t permission_count = 0;
};

struct GroupMember {
  std::string id;
  std::string username;
  std::string display_name;
};

struct GroupDetail {
  std::string id;
  std::string name;
  std::string description;
  bool is_system = false;
  std::string created_at;
  std::vector<std::string> permissions;
  std::vector<GroupMember> members;  // by display name
};

// Every group of the company, system groups first, each part by name. Failure: Storage.
Result<std::vector<GroupSummary>> load_group_summaries(storage::Pool& pool, std::string_view company);

// One group with its keys and members. Failure: NotFound ("Group", the id), Storage.
Result<GroupDetail> load_group_detail(storage::Pool& pool, std::string_view company, std::string_view id);

// A custom group named `name` (trimmed of white space) with the catalogue keys among `keys`
// (others are passed over, a repeated one is stored once); the new group's id. Failure:
// Validation "error.group.name_required" (an empty name), NotFound ("Company"), AlreadyExists
// ("Group", the name) when the company has a group of that name, Storage; nothing written then.
Result<std::string> store_new_group(storage::Pool& pool, std::string_view company, std::string_view name,
                                    std::string_view description, const std::vector<std::string>& keys);

// The name (trimmed, not empty) and/or description of a group (nullopt: unchanged). A system group
// keeps its name. Failure: Validation "error.group.name_required", NotFound ("Group"), Validation
// "error.group.system_protected", AlreadyExists ("Group"), Storage; nothing written then.
Result<void> store_group_update(storage::Pool& pool, std::string_view company, std::string_view id,
                                const std::optional<std::string>& name, const std::optional<std::string>& description);

// Replaces the group's keys with the catalogue keys among `keys`. Failure: NotFound ("Group"),
// Storage; nothing written then.
Result<void> store_group_permissions(storage::Pool& pool, std::string_view company, std::string_view id,
                                     const std::vector<std::string>& keys);

// Passes when the company has group `id`, read inside the caller's write transaction, for a write
// that stores a reference to it. Failure: NotFound ("Group", the id), Storage.
Result<void> require_company_group(storage::DbTransaction& db, std::string_view company, std::string_view id);

// Passes when the user exists and belongs to the company by the company rule (access_rules.h).
// Failure: NotFound ("User", the id) for both, so a group administrator learns nothing of other
// companies' users; Storage.
Result<void> require_company_user(storage::Pool& pool, std::string_view company, std::string_view user_id);

// Adds the membership (joining twice is one membership) or ends it (none to end is no error).
// Failure: NotFound ("Group"), Storage.
Result<void> store_membership(storage::Pool& pool, std::string_view company, std::string_view group_id,
                              std::string_view user_id, bool add);

// Deletes a custom group with its keys and memberships, once `check` passes for it (run after the
// group is found, in the same transaction). Failure: NotFound ("Group"), Validation
// "error.group.system_protected" (a system group), the failure of `check`, Storage; nothing
// written then.
Result<void> store_group_deletion(storage::Pool& pool, std::string_view company, std::string_view id,
                                  const DeletionCheck& check);

}  // namespace mendavor::users
