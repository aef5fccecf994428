// The auto-confirm pass.
#include "integrations/auto_confirm.h"

#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "integrations/draft_confirm.h"
#include "json/json.h"
#include "ledger/books.h"
#include "storage/pool.h"

namespace mendavor::integrations {

AutoConfirmMode read_auto_confirm_mode(std::string_view config_json) {
  auto config = json::parse(config_json);
  if (!config || !config->is_object()) return AutoConfirmMode::Never;
  const json::Value* mode = config->find("auto_confirm_mode");
  if (!mode || !mode->is_string()) return AutoConfirmMode::Never;
  if (mode->as_string() == "green_only") return AutoConfirmMode::GreenOnly;
  if (mode->as_string() == "always") return AutoConfirmMode::Always;
  return AutoConfirmMode::Never;
}

bool mode_books(AutoConfirmMode mode, const std::optional<std::string>& match_confidence) {
  if (!match_confidence) return false;
  const std::string& confidence = *match_confidence;
  switch (mode) {
    case AutoConfirmMode::Never: return false;
    case AutoConfirmMode::GreenOnly: return confidence == "high";
    // Always still asks for one of the three known ratings: a draft rated "High" or "unknown"
    // comes out false.
    case AutoConfirmMode::Always: return confidence == "high" || confidence == "medium" || confidence == "low";
  }
  return false;
}

std::size_t auto_confirm_drafts(const IntegrationsContext& context, std::string_view integration_id,
                                std::string_view company_id) {
  storage::Pool& pool = context.pool.pool();
  auto integration =
      pool.fetch_optional("SELECT config_json, sync_journal_id FROM integrations WHERE id = ?1 AND company_id = ?2",
                          {integration_id, company_id});
  // The outer test catches a failed query, the inner one an id that this company has no
  // integration for; the caller gets 0 for both.
  if (!integration || !*integration) return 0;
  auto config_json = (*integration)->text("config_json");
  auto journal = (*integration)->optional_text("sync_journal_id");
  // The journal is tested only for being there; its id is not handed to confirm_draft below.
  if (!config_json || !journal || !*journal) return 0;
  const AutoConfirmMode mode = read_auto_confirm_mode(*config_json);
  if (mode == AutoConfirmMode::Never) return 0;

  // All drafts are read before the first is booked: a confirm changes the rows being listed.
  auto rows = pool.fetch_all(
      "SELECT id, match_confidence FROM integration_events WHERE integration_id = ?1 AND company_id = ?2 "
      "AND match_status = 'pending_review'",
      {integration_id, company_id});
  if (!rows) return 0;
  // Owns its strings, so the list stands apart from the rows it was read from.
  struct Pending {
    std::string id;
    std::optional<std::string> confidence;
  };
  std::vector<Pending> drafts;
  for (const auto& row : *rows) {
    auto id = row.text("id");
    // One unreadable id ends the pass with 0. Booking starts only after this loop, so no draft has
    // been confirmed by then.
    if (!id) return 0;
    drafts.push_back({std::move(*id), row.lenient_text("match_confidence")});
  }

  // Holds the address of the context's master key, so the context has to outlive the loop below.
  const approvals::Requester requester{std::nullopt, &context.master_key};
  std::size_t booked = 0;
  for (const Pending& draft : drafts) {
    if (!mode_books(mode, draft.confidence)) continue;
    // Each confirm stands alone: if the second of three eligible drafts fails, the third is still
    // tried, and the result is 2 when it succeeds.
    auto confirmed = confirm_draft(context.pool, company_id, draft.id, std::nullopt, true, requester);
    if (confirmed) {
      ++booked;
    } else {
      log::warn("auto-confirm: draft {} for integration {} failed: {}", draft.id, integration_id,
                confirmed.error().message());
    }
  }
  return booked;
}

}  // namespace mendavor::integrations
