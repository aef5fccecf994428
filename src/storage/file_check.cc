// The quick check of the database file and its recorded outcome.
#include "storage/file_check.h"

#include "core/log.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::storage {
namespace {

constexpr std::string_view kOutcomeKey = "integrity_database_check";

}  // namespace

std::string check_database_pages(Pool& pool) {
  // One finding is enough to call the file damaged, and stops the check from listing thousands.
  auto rows = pool.fetch_all("PRAGMA quick_check(1)");
  std::string outcome;
  if (!rows) {
    outcome = rows.error().message();
  } else if (rows->empty()) {
    outcome = "no answer";
  } else {
    outcome = rows->front().lenient_text("quick_check").value_or("no answer");
  }
  if (outcome != kDatabaseSound) log::error("Integrity check: the database file is damaged: {}", outcome);
  auto recorded =
      save_setting_value(pool, "default", kOutcomeKey, outcome, "Outcome of the last check of the database file");
  if (!recorded) log::warn("Integrity check: outcome not recorded: {}", recorded.error().message());
  return outcome;
}

std::string last_database_check(Pool& pool) {
  return get_own_setting(pool, "default", kOutcomeKey, "");
}

bool database_file_sound(std::string_view outcome) {
  return outcome.empty() || outcome == kDatabaseSound;
}

}  // namespace mendavor::storage
