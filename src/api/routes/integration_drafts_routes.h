// The draft review queue under /api/v1/integrations/drafts: the drafts that provider syncs
// proposed, listed ("/"), counted for badges ("/count") and shown one at a time ("/get"), then
// rejected, corrected or confirmed into a booking ("/reject", "/update", "/confirm", each naming
// the draft with `id` in the query). The three writes need `integration.confirm` in the company
// acted on.
#pragma once

namespace mendavor::api {

class Router;

void mount_integration_drafts(Router& router);

}  // namespace mendavor::api
