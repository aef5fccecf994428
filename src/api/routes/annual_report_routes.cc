// The route table of /api/v1/annual-report; the handlers live in routes/annual_report/. Every
// write asks its key in the company it acts on: the layout, texts and template and the registers
// of the year-end `ledger.manage`, the bookings `booking.create`.
#include "api/routes/mounts.h"

#include "api/router.h"
#include "api/routes/annual_report/handlers.h"

namespace mendavor::api {
namespace {

namespace ar = annual_report;

// The layout (sections, the accounts placed in them), the texts and the template are how the
// books are presented to the outside world: the office's key, not the Klant or Readonly groups'.
constexpr Permission kLayout = key_in_company("ledger.manage");
// The registers are part of the books' year-end: their figures become the depreciation and
// capital bookings (which ask `booking.create` besides), so the Klant and Readonly groups must
// not change them.
constexpr Permission kRegister = key_in_company("ledger.manage");
constexpr Permission kReadsOnly = no_key("writes nothing: computes the depreciation schedule of the posted figures");
constexpr Permission kBooking = key_in_company("booking.create");

const Route kRoutes[] = {
    {"GET", "/sections", ar::list_sections},
    {"POST", "/sections", ar::create_section, kLayout},
    {"PUT", "/sections/update", ar::update_section, kLayout},
    {"DELETE", "/sections/delete", ar::delete_section, kLayout},
    {"POST", "/sections/reorder", ar::reorder_sections, kLayout},
    {"GET", "/sections/accounts", ar::list_section_accounts},
    {"POST", "/sections/accounts", ar::add_section_account, kLayout},
    {"DELETE", "/sections/accounts/delete", ar::remove_section_account, kLayout},
    {"POST", "/sections/accounts/bulk", ar::apply_bulk_mappings, kLayout},
    {"GET", "/suggest-mappings", ar::suggest_mappings},
    {"GET", "/reclassify-suggestions", ar::suggest_reclassifications},
    {"POST", "/auto-assign-mappings", ar::auto_assign_sections, kLayout},
    {"GET", "/texts", ar::list_annual_report_texts},
    {"POST", "/texts", ar::upsert_annual_report_text, kLayout},
    {"GET", "/text-defaults", ar::get_text_defaults},
    {"POST", "/apply-template", ar::apply_report_template, kLayout},
    {"GET", "/config/export", ar::export_report_config},
    // The import writes the registers too (stakeholders, profit shares, fixed assets).
    {"POST", "/config/import", ar::import_report_config, kRegister},
    {"GET", "/multi-year", ar::compute_multi_year_figures},
    {"GET", "/generate", ar::generate_annual_report},
    {"GET", "/pdf", ar::download_annual_report_pdf},
    {"GET", "/fixed-assets", ar::list_fixed_assets},
    {"POST", "/fixed-assets", ar::create_fixed_asset, kRegister},
    {"PUT", "/fixed-assets/update", ar::update_fixed_asset, kRegister},
    {"DELETE", "/fixed-assets/delete", ar::delete_fixed_asset, kRegister},
    {"POST", "/fixed-assets/calculate-depreciation", ar::calculate_depreciation_schedule, kReadsOnly},
    {"POST", "/fixed-assets/post-depreciation", ar::post_year_depreciation, kBooking},
    {"GET", "/stakeholders", ar::list_stakeholders},
    {"POST", "/stakeholders", ar::create_stakeholder, kRegister},
    {"PUT", "/stakeholders/update", ar::update_stakeholder, kRegister},
    {"DELETE", "/stakeholders/delete", ar::delete_stakeholder, kRegister},
    {"GET", "/profit-shares", ar::list_profit_shares},
    {"POST", "/profit-shares", ar::save_profit_share, kRegister},
    {"DELETE", "/profit-shares/delete", ar::delete_profit_share, kRegister},
    {"GET", "/capital-mutations", ar::list_capital_mutations},
    {"POST", "/capital-mutations/book-correction", ar::book_capital_correction, kBooking},
    {"POST", "/capital-mutations/book-voorraadmutation", ar::book_inventory_mutation, kBooking},
};

}  // namespace

void mount_annual_report(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
