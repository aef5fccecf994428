// Auto-confirm: after a sync that did not fail, the integration's drafts whose match confidence
// its "auto_confirm_mode" allows are booked without review (confirm_draft with the sync journal,
// marked "auto_booked").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/auto_confirm_mode.h"
#include "integrations/context.h"

namespace mendavor::integrations {

// The mode in config_json's key "auto_confirm_mode": exactly "green_only" or "always"; Never for
// anything else (not JSON, not an object, key missing, not a string, another text or case).
AutoConfirmMode read_auto_confirm_mode(std::string_view config_json);

// Whether `mode` books a draft of confidence `match_confidence` ("high", "medium", "low",
// compared exactly; anything else, null included, is unrated and never booked).
bool mode_books(AutoConfirmMode mode, const std::optional<std::string>& match_confidence);

// Books the pending drafts of integration `integration_id` of company `company_id` that its mode
// allows, one after another; the number booked. Never fails: without the integration row, a sync
// journal or a mode that books, or when the drafts cannot be listed, it books nothing; a draft
// whose confirm fails is logged at WARN ("auto-confirm: draft {} for integration {} failed: {}")
// and left pending. Nobody is recorded as requester of approval requests it causes.
std::size_t auto_confirm_drafts(const IntegrationsContext& context, std::string_view integration_id,
                                std::string_view company_id);

}  // namespace mendavor::integrations
