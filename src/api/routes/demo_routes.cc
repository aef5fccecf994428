// The route of the demo company data under /api/v1/demo: fills one company with the fixture of
// demo/demo_fixture.h, after an optional wipe of its books.
#include "api/routes/mounts.h"

#include <optional>
#include <string>

#include "api/request_context.h"
#include "api/router.h"
#include "demo/demo_fixture.h"
#include "json/record.h"

namespace mendavor::api {

// The request body. Also accepted as an array in field order, whose second element may be left out.
struct SeedBody {
  std::optional<std::string> company_id;  // none, null or blank: `default`
  bool wipe_existing = false;
};

}  // namespace mendavor::api

namespace mendavor::json {

MENDAVOR_JSON_RECORD(api::SeedBody);

constexpr FieldDef<api::SeedBody> kSeedBodyFields[] = {
    field<&api::SeedBody::company_id>("company_id", Presence::Optional),
    field<&api::SeedBody::wipe_existing>("wipe_existing", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(api::SeedBody, kSeedBodyFields)

}  // namespace mendavor::json

namespace mendavor::api {
namespace {

Reply seed_demo(RequestContext& ctx);

const Route kRoutes[] = {
    {"POST", "/seed", seed_demo, creating_company(key_in_default("admin.settings"))},
};

// POST /seed: {"status":"seeded","company_id",accounts,journals,relations,transactions,templates},
// with the counts of what this call added; "already_seeded" when it added nothing.
// Administrators only (admin.settings in company `default`, whatever company is seeded), on a
// company they reach. A body that does not read is refused before any check.
Reply seed_demo(RequestContext& ctx) {
  auto body = TRY(ctx.body<SeedBody>());
  auto company = TRY(ctx.require_company_access(body.company_id));
  demo::DemoSeedCounts counts = TRY(demo::seed_demo_company(ctx.storage(), company, body.wipe_existing));

  const bool added = counts != demo::DemoSeedCounts{};
  return object_response({{"status", added ? "seeded" : "already_seeded"},
                          {"company_id", company},
                          {"accounts", counts.accounts},
                          {"journals", counts.journals},
                          {"relations", counts.relations},
                          {"transactions", counts.transactions},
                          {"templates", counts.templates}});
}

}  // namespace

void mount_demo(Router& router) {
  router.add(kRoutes);
}

}  // namespace mendavor::api
