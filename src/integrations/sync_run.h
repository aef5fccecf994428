// One sync of one integration: load it, open its credentials, let its provider fetch what is new
// since the stored cursor, and record the outcome (the integration's sync fields, one
// integration_runs row, an audit row for scheduled runs); then auto-confirm its drafts unless the
// provider failed. Called by the manual sync route and by the scheduled loop (scheduler.h).
#pragma once

#include <string_view>

#include "integrations/context.h"
#include "integrations/integration_error.h"
#include "integrations/provider.h"

namespace mendavor::integrations {

enum class SyncTrigger { Manual, Scheduled };

// "manual" or "scheduled", as stored in integration_runs.trigger.
std::string_view trigger_name(SyncTrigger trigger);

// Runs the sync; blocks for as long as the provider takes (no lock or connection is held across
// the provider call). Returns the provider's own result.
//
// Before the provider is called (nothing written, nothing logged): NotFound (the id) when company
// `company_id` has no such integration; Config "integration disabled"; UnknownProvider (the
// provider id) when it is not registered; the credential errors of load_integration_credentials;
// Storage. Once the provider was called, its outcome is recorded whatever it was: on success
// last_sync_status "ok" (or "no_changes" for 0 events), last_sync_error NULL and last_cursor the
// new cursor when one was given; on failure "error", the error key in last_sync_error, the
// cursor kept, and the ERROR line "sync {id} ({provider}) failed: {message}". Each of the three
// bookkeeping writes that fails is skipped without changing the result. The opened credentials
// are wiped when the run ends. Thread-safe; two runs of one integration may overlap (the later
// outcome wins on the row, each adds its own run row).
IntegrationResult<SyncOutcome> run_integration_sync(const IntegrationsContext& context, std::string_view company_id,
                                                    std::string_view integration_id, SyncTrigger trigger);

}  // namespace mendavor::integrations
