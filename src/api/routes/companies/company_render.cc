// The company administration's answers.
#include "api/routes/companies/company_render.h"

#include "json/optional_member.h"
#include "json/record.h"

namespace mendavor::api {
namespace {

constexpr std::string_view kPurgedMessage =
    "All data for this company has been permanently deleted. Use XAF import to restore from backup.";

void write_list_item(json::Writer& w, const companies::CompanyListItem& item) {
  w.begin_object();
  w.string_member("id", item.id);
  w.string_member("name", item.name);
  w.string_member("created_at", item.created_at);
  json::optional_member(w, "parent_company_id", item.parent_company_id);
  w.key("is_scenario");
  w.boolean(item.is_scenario);
  json::optional_member(w, "scenario_label", item.scenario_label);
  w.string_member("workflow_status", item.workflow_status);
  json::optional_member(w, "workflow_status_at", item.workflow_status_at);
  json::optional_member(w, "workflow_note", item.workflow_note);
  w.end_object();
}

void write_review(json::Writer& w, const companies::ReviewCounts& review) {
  w.begin_object();
  w.key("open");
  w.integer(review.open);
  w.key("question");
  w.integer(review.question);
  w.key("approved");
  w.integer(review.approved);
  w.key("total");
  w.integer(review.total);
  w.end_object();
}

void write_dashboard_line(json::Writer& w, const DashboardLine& line, std::optional<int> vat_deadline_days) {
  const companies::DashboardCompany& company = line.company;
  w.begin_object();
  w.string_member("id", company.id);
  w.string_member("name", company.name);
  w.key("review");
  write_review(w, line.review);
  w.key("vat_deadline_days");
  if (vat_deadline_days) {
    w.integer(*vat_deadline_days);
  } else {
    w.null();
  }
  w.string_member("workflow_status", company.workflow_status);
  json::optional_member(w, "workflow_status_at", company.workflow_status_at);
  json::optional_member(w, "workflow_note", company.workflow_note);
  w.key("minutes_this_month");
  w.integer(line.minutes_this_month);
  w.end_object();
}

}  // namespace

std::string company_list_json(const std::vector<companies::CompanyListItem>& items,
                              const companies::CompanyReach& reach) {
  json::Writer w;
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const auto& item : items) {
    if (reach.reaches(item.id)) write_list_item(w, item);
  }
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string dashboard_json(std::string_view as_of, std::optional<int> vat_deadline_days,
                           const std::vector<DashboardLine>& lines) {
  json::Writer w;
  w.begin_object();
  w.string_member("as_of", as_of);
  w.key("items");
  w.begin_array();
  for (const DashboardLine& line : lines) write_dashboard_line(w, line, vat_deadline_days);
  w.end_array();
  w.end_object();
  return std::move(w).take();
}

std::string workflow_changed_json(std::string_view company_id, const companies::WorkflowChange& change) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "updated");
  w.string_member("id", company_id);
  w.string_member("workflow_status", change.status);
  w.string_member("workflow_status_at", change.at);
  w.end_object();
  return std::move(w).take();
}

std::string purged_json(std::string_view company_id, const companies::PurgeOutcome& outcome) {
  json::Writer w;
  w.begin_object();
  w.string_member("status", "purged");
  w.string_member("company_id", company_id);
  w.key("deleted");
  w.begin_object();
  for (const auto& [key, n] : outcome.counts) {
    w.key(key);
    w.integer(n);
  }
  w.end_object();
  w.string_member("message", kPurgedMessage);
  w.end_object();
  return std::move(w).take();
}

}  // namespace mendavor::api
