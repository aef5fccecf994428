// Handlers of the journal administration: read the request, check the company, call the journal
// flow of bookings/journal_admin.h, answer JSON.
#include "api/routes/journal_admin_routes.h"

#include "api/entity_change.h"
#include "api/records/domain_records.h"
#include "api/records/query_records.h"
#include "api/request_context.h"
#include "api/routes/journals_routes.h"
#include "bookings/journal_admin.h"
#include "json/record.h"

namespace mendavor::api {

Reply list_company_journals(RequestContext& ctx) {
  auto query = TRY(ctx.query<CompanyQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id.value_or("default")));
  return json_response(TRY(ctx.storage().list_journals(company)));
}

Reply create_journal(RequestContext& ctx) {
  auto journal = TRY(ctx.body<Journal>());
  journal.company_id = TRY(ctx.require_company_access(std::string_view(journal.company_id)));
  json::Writer payload;
  json::Codec<Journal>::write(payload, journal);
  auto outcome =
      TRY(bookings::create_journal(ctx.storage(), journal, std::move(payload).take(), approval_requester(ctx)));
  json::Writer w;
  w.begin_object();
  w.key("status");
  if (outcome.held) {
    w.string("pending_approval");
    w.key("pending_change_id");
    w.string(outcome.pending_change_id);
  } else {
    w.string("created");
    w.key("id");
    w.string(journal.id);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

Reply edit_journal(RequestContext& ctx) {
  auto journal = TRY(ctx.body<Journal>());
  journal.company_id = TRY(ctx.require_company_access(std::string_view(journal.company_id)));
  TRY(ctx.storage().update_journal(journal));
  return change_status_answer("updated");
}

Reply remove_journal(RequestContext& ctx) {
  auto query = TRY(ctx.query<JournalIdQuery>());
  auto company = TRY(ctx.require_company_access(query.company_id.value_or("default")));
  TRY(bookings::delete_journal(ctx.storage(), company, query.id.value_or("")));
  return change_status_answer("deleted");
}

}  // namespace mendavor::api
