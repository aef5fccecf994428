// The handlers of the annual report module (/api/v1/annual-report), mounted by the route table in
// routes/annual_report_routes.cc. Each reads its typed request, checks the caller's access to the
// company it acts on (taken as sent; `default` when absent), calls the annual report room
// (src/annual_report/) and answers JSON.
#pragma once

#include "api/reply.h"

namespace mendavor::api {
class RequestContext;
}

namespace mendavor::api::annual_report {

// The section tree (section_routes.cc).
Reply list_sections(RequestContext& ctx);     // GET /sections
Reply create_section(RequestContext& ctx);    // POST /sections
Reply update_section(RequestContext& ctx);    // PUT /sections/update
Reply delete_section(RequestContext& ctx);    // DELETE /sections/delete
Reply reorder_sections(RequestContext& ctx);  // POST /sections/reorder

// The placement of accounts in sections (mapping_routes.cc).
Reply list_section_accounts(RequestContext& ctx);   // GET /sections/accounts
Reply add_section_account(RequestContext& ctx);     // POST /sections/accounts
Reply remove_section_account(RequestContext& ctx);  // DELETE /sections/accounts/delete
Reply apply_bulk_mappings(RequestContext& ctx);     // POST /sections/accounts/bulk

// The report texts and the default layout (text_routes.cc).
Reply list_annual_report_texts(RequestContext& ctx);   // GET /texts
Reply upsert_annual_report_text(RequestContext& ctx);  // POST /texts
Reply get_text_defaults(RequestContext& ctx);          // GET /text-defaults
Reply apply_report_template(RequestContext& ctx);      // POST /apply-template

// The fixed-asset register, its depreciation schedule and the year's booking (fixed_asset_routes.cc).
Reply list_fixed_assets(RequestContext& ctx);                // GET /fixed-assets
Reply create_fixed_asset(RequestContext& ctx);               // POST /fixed-assets
Reply update_fixed_asset(RequestContext& ctx);               // PUT /fixed-assets/update
Reply delete_fixed_asset(RequestContext& ctx);               // DELETE /fixed-assets/delete
Reply calculate_depreciation_schedule(RequestContext& ctx);  // POST /fixed-assets/calculate-depreciation
Reply post_year_depreciation(RequestContext& ctx);           // POST /fixed-assets/post-depreciation

// The stakeholders register and the profit shares per year (stakeholder_routes.cc).
Reply list_stakeholders(RequestContext& ctx);    // GET /stakeholders
Reply create_stakeholder(RequestContext& ctx);   // POST /stakeholders
Reply update_stakeholder(RequestContext& ctx);   // PUT /stakeholders/update
Reply delete_stakeholder(RequestContext& ctx);   // DELETE /stakeholders/delete
Reply list_profit_shares(RequestContext& ctx);   // GET /profit-shares
Reply save_profit_share(RequestContext& ctx);    // POST /profit-shares
Reply delete_profit_share(RequestContext& ctx);  // DELETE /profit-shares/delete

// The annual report's data set (report_data_routes.cc).
Reply generate_annual_report(RequestContext& ctx);      // GET /generate
Reply download_annual_report_pdf(RequestContext& ctx);  // GET /pdf
// The whole configuration as one document (config_routes.cc).
Reply export_report_config(RequestContext& ctx);  // GET /config/export
Reply import_report_config(RequestContext& ctx);  // POST /config/import

// The proposals (writes only the automatic assignment) and the multi-year figures.
Reply suggest_mappings(RequestContext& ctx);            // GET /suggest-mappings (suggestion_routes.cc)
Reply suggest_reclassifications(RequestContext& ctx);   // GET /reclassify-suggestions (reclassify_routes.cc)
Reply auto_assign_sections(RequestContext& ctx);        // POST /auto-assign-mappings (reclassify_routes.cc)
Reply compute_multi_year_figures(RequestContext& ctx);  // GET /multi-year (multi_year_routes.cc)

// The capital-mutation overview and the year-end corrections (capital_routes.cc).
Reply list_capital_mutations(RequestContext& ctx);   // GET /capital-mutations
Reply book_capital_correction(RequestContext& ctx);  // POST /capital-mutations/book-correction
Reply book_inventory_mutation(RequestContext& ctx);  // POST /capital-mutations/book-voorraadmutation

}  // namespace mendavor::api::annual_report
