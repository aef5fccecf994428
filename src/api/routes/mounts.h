// The mount function of every module: each adds its module's route table to the router it is
// given. Its routes file (`routes/<module>_routes.cc`) defines it and says what the module holds;
// `api_router.cc` mounts each under its prefix (`kModules`).
#pragma once

namespace mendavor::api {

class Router;

void mount_account_rules(Router& router);
void mount_action_items(Router& router);
void mount_analysis(Router& router);
void mount_annual_report(Router& router);
void mount_anomalies(Router& router);
void mount_approvals(Router& router);
void mount_audit(Router& router);
void mount_auth(Router& router);
void mount_bank(Router& router);
void mount_bank_rules(Router& router);
void mount_budgets(Router& router);
void mount_bulk_edit(Router& router);
void mount_client_portal(Router& router);
void mount_coa_templates(Router& router);
void mount_companies(Router& router);
void mount_currency(Router& router);
void mount_custom_reports(Router& router);
void mount_demo(Router& router);
void mount_documents(Router& router);
void mount_email(Router& router);
void mount_exports(Router& router);
void mount_groups(Router& router);
void mount_imports(Router& router);
void mount_integration_drafts(Router& router);
void mount_integrations(Router& router);
void mount_integrity(Router& router);
void mount_journals(Router& router);
void mount_kor(Router& router);
void mount_ledger(Router& router);
void mount_mailbox(Router& router);
void mount_margin(Router& router);
void mount_mobile_capture(Router& router);
void mount_monitor(Router& router);
void mount_oauth(Router& router);
void mount_ocr(Router& router);
void mount_peppol(Router& router);
void mount_periods(Router& router);
void mount_questions(Router& router);
void mount_recap(Router& router);
void mount_relations(Router& router);
void mount_reports(Router& router);
void mount_scenarios(Router& router);
void mount_search(Router& router);
void mount_settings(Router& router);
void mount_templates(Router& router);
void mount_time_entries(Router& router);
void mount_transactions(Router& router);
void mount_ubl(Router& router);
void mount_vat(Router& router);
void mount_workbench(Router& router);
void mount_xaf(Router& router);
void mount_yearend(Router& router);

}  // namespace mendavor::api
