// The bulk workflow change's answer.
#include "api/routes/workbench/workbench_render.h"

#include "json/writer.h"

namespace mendavor::api::workbench {

// Builds the answer in one pass through a single writer, so members appear in the order of the
// calls. `updated` is written as given, not derived from `failed`, and an empty `failed` still
// gives an array.
std::string bulk_workflow_json(std::int64_t updated, const std::vector<FailedCompany>& failed,
                               std::string_view new_status) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "applied");
  w.key("updated");
  w.integer(updated);
  w.key("failed");
  w.begin_array();
  for (const FailedCompany& item : failed) {
    w.begin_object();
    w.string_member("company_id", item.company_id);
    w.string_member("error_key", item.error_key);
    w.end_object();
  }
  w.end_array();
  w.string_member("new_status", new_status);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api::workbench
