// The settings lookup with its fallback to company "default".
#include "storage/settings.h"

namespace mendavor::storage {
namespace {

template <class Db>
std::optional<std::string> read_value(Db& db, std::string_view sql, const Params& params) {
  auto row = db.fetch_optional(sql, params);
  if (!row || !*row) return std::nullopt;  // a failed statement counts as no row
  return (*row)->lenient_text("value");
}

template <class Db>
std::string lookup_setting(Db& db, std::string_view company_id, std::string_view key, std::string_view fallback) {
  if (auto own = read_value(db, "SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company_id, key})) {
    return *own;
  }
  if (company_id == "default") return std::string(fallback);
  if (auto shared = read_value(db, "SELECT value FROM settings WHERE company_id = 'default' AND key = ?1", {key})) {
    return *shared;
  }
  return std::string(fallback);
}

}  // namespace

std::string get_setting(Pool& pool, std::string_view company_id, std::string_view key, std::string_view fallback) {
  return lookup_setting(pool, company_id, key, fallback);
}

std::string get_setting(DbTransaction& db, std::string_view company_id, std::string_view key,
                        std::string_view fallback) {
  return lookup_setting(db, company_id, key, fallback);
}

std::string get_own_setting(Pool& pool, std::string_view company_id, std::string_view key, std::string_view fallback) {
  return read_value(pool, "SELECT value FROM settings WHERE company_id = ?1 AND key = ?2", {company_id, key})
      .value_or(std::string(fallback));
}

}  // namespace mendavor::storage
