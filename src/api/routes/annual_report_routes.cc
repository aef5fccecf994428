// The route table of /api/v1/annual-report; the handlers live in routes/annual_report/. The
// writes of the report's layout, texts and registers never change the books: the caller's access
// to the company they act on is their check, and no permission key is asked. The year-end
// corrections book, and ask `booking.create` like every booking write.
#include "api/routes/annual_report_routes.h"

#include "api/router.h"
#include "api/routes/annual_report/handlers.h"

namespace mendavor::api {
namespace {

namespace ar = annual_report;

constexpr Permission kLayout = no_key("the annual report's layout and texts: company access is the check");
constexpr Permission kRegister = no_key("the annual report's registers, not the books: company access is the check");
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
    {"GET", "/texts", ar::list_annual_report_texts},
    {"POST", "/texts", ar::upsert_annual_report_text, kLayout},
    {"GET", "/text-defaults", ar::get_text_defaults},
    {"POST", "/apply-template", ar::apply_report_template, kLayout},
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

void mount_annual_report(Router& router) { router.add(kRoutes); }

}  // namespace mendavor::api
