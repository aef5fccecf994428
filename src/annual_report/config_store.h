// The statements behind the configuration export and import: reading a company's whole annual
// report configuration, and writing a document's configuration into a company in one
// transaction. No JSON and no HTTP here.
//
// Both take the company the caller has already been allowed to act on; thread-safe. A database
// failure (a table check refusing a value, or a company trigger refusing a company that does not
// exist) is Storage with SQLite's text.
#pragma once

#include <string_view>

#include "annual_report/config_document.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report::store {

// The company's configuration, each kind read on its own pooled connection (no transaction):
// sections by parent key and sort order (then id), with `local_id` their database id; placements
// whose section is the company's own, by the section's parent key and sort order, then the
// placement's sort order; texts by key; stakeholders, profit shares and assets in register order.
// The rules: the company's own (scope "company"), and with `include_global_rules` every global
// rule too, each in id order.
Result<AnnualReportConfig> read_report_config(storage::Pool& pool, std::string_view company_id,
                                              bool include_global_rules);

// Writes `config` into the company in one immediate transaction; on any failure nothing of it
// stays. With `replace` the company's sections, placements, texts, profit shares, stakeholders,
// fixed assets and own rules are deleted first (global rules never). Then, in document order:
//   - sections: one with the same parent and label stands for the document's section (and keeps
//     its own fields); otherwise a new one; the section map takes local_id -> that id;
//   - placements: into the mapped section, else the company's section with the placement's parent
//     and label (none: skipped); the account leaves the company's other sections first, so that
//     it is counted once in the figures;
//   - texts: upsert by key;
//   - stakeholders: one of the same name stands for the document's; otherwise a new one under a
//     fresh UUID; the stakeholder map takes the document id -> that id;
//   - profit shares: upsert by stakeholder and year, the stakeholder through the map, else the
//     document's id, which must name a stakeholder of the company (NotFound "Stakeholder");
//   - fixed assets: under their own ids, unless an asset of any company has the id (skipped);
//   - rules: a company rule for every element of scope "company"; a global rule skipped when an
//     equal global rule exists. The caller leaves out the global rules the user may not write.
Result<void> import_report_config(storage::Pool& pool, std::string_view company_id, const AnnualReportConfig& config,
                                  bool replace);

// The document (read_config_document) imported as import_report_config says, its global rules
// left out unless `with_global_rules` (an importer who may write the rules every company sees).
Result<void> import_config_document(storage::Pool& pool, std::string_view company_id, const json::Value& document,
                                    bool replace, bool with_global_rules);

}  // namespace mendavor::annual_report::store
