// The JSON form of the account rules, as the rule routes read and write them and as the rule
// export document carries them (fields in declaration order).
//
// Reading: `scope`, `prefix`, `section_label` (suggestions) and `scope`, `match_type`, `pattern`
// (exclusions) are required; `id`, `company_id` and `notes` may be absent or null; an absent
// `account_type` reads as "any", `priority` as 0 (null is refused), `target_scope` as "pl_all".
// Texts are taken as sent. Writing: `id` always (null when none); `company_id` and `notes` left out
// when none.
#pragma once

#include "coa/account_rules.h"
#include "json/codec_fwd.h"

namespace mendavor::json {

MENDAVOR_JSON_RECORD(coa::SuggestionRule);
MENDAVOR_JSON_RECORD(coa::ExclusionRule);

}  // namespace mendavor::json
