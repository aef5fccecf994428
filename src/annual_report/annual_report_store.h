// The statements of the annual report module: the section tree, the placement of accounts in
// sections, the report texts and the application of the default layout. No JSON and no HTTP here.
//
// Every function takes the company the caller has already been allowed to act on, filters every
// statement by it, and borrows pooled connections per statement or per transaction; all are
// thread-safe. A database failure (a company trigger refusing a company that does not exist
// included) is Storage with SQLite's text; a function that writes in a transaction leaves nothing
// behind when it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annual_report/report_template.h"
#include "annual_report/sections.h"
#include "core/result.h"
#include "storage/pool.h"

namespace mendavor::annual_report::store {

using mendavor::annual_report::AnnualReportSection;
using mendavor::annual_report::AnnualReportTemplate;
using mendavor::annual_report::CreateSectionBody;
using mendavor::annual_report::SectionAccount;

// ---- sections

// The company's sections, by parent key (text order), then sort order, then id; only those under
// `parent` (compared as given) when one is given.
Result<std::vector<AnnualReportSection>> list_sections(storage::Pool& pool, std::string_view company_id,
                                                       const std::optional<std::string>& parent);

// Inserts a section (`id` is ignored); the id the database gave it. The second form writes inside
// a transaction the caller holds.
Result<std::int64_t> insert_section(storage::Pool& pool, const AnnualReportSection& section);
Result<std::int64_t> insert_section(storage::DbTransaction& tx, const AnnualReportSection& section);

// The new section of the company; its id. Checks, in this order: the parent
// (validate_section_parent), a label that is not blank (Validation
// "error.annual_report.label_required"); the label is stored as sent.
Result<std::int64_t> create_section(storage::Pool& pool, std::string_view company_id, const CreateSectionBody& body);

// Reads the stored section `changes.id` and writes it back merged with the fields `changes`
// carries (an empty one keeps the stored value; its company_id is not read), in one immediate
// transaction, so that a concurrent change is never overwritten with stale values. Checks, in this
// order: the section exists in the company (NotFound "AnnualReportSection"), a given parent is a
// root key (validate_section_parent), the resulting label is not blank (Validation "label is
// required"). Stored flags are written back as the integers read.
Result<void> update_section(storage::Pool& pool, std::string_view company_id, const UpdateSectionBody& changes);

// Deletes the section (its account placements go with it by the cascading key). False when the
// company has no section with that id.
Result<bool> delete_section(storage::Pool& pool, std::string_view company_id, std::int64_t id);

// Sets the sort orders in list order, in one transaction. Failure, nothing changed: NotFound
// ("AnnualReportSection", id) for the first id the company does not have; Storage.
Result<void> reorder_sections(storage::Pool& pool, std::string_view company_id, std::span<const ReorderItem> changes);

// ---- account placement

// The accounts placed in the section, by sort order, then account id (text order); empty for a
// section that does not exist or belongs to another company.
Result<std::vector<SectionAccount>> list_section_accounts(storage::Pool& pool, std::string_view company_id,
                                                          std::int64_t section_id);

// Places each account in its section, in list order and in one immediate transaction: the section
// must belong to the placement's company (NotFound "AnnualReportSection" with the section id,
// and nothing of the list stays applied), the account's placements in the company's other
// sections are removed, and the row is inserted or, in the same section, its sub label and sort
// order rewritten. A later placement of the same account decides its section.
// Every account id is checked before anything is written (Validation "account_id is required"
// for a blank one); ids are not looked up in the chart of accounts.
Result<void> place_accounts(storage::Pool& pool, std::span<const SectionAccount> placements);

// One placement inside a transaction the caller holds, without the section check: the account's
// placements in the company's other sections are removed, then the row is inserted or, in the
// same section, its sub label and sort order rewritten.
Result<void> place_account(storage::DbTransaction& tx, const SectionAccount& placement);

// Removes one placement. False when there was none.
Result<bool> remove_section_account(storage::Pool& pool, std::string_view company_id, std::int64_t section_id,
                                    std::string_view account_id);

// ---- texts and the default layout

// The company's texts as (key, value), by key (text order).
Result<std::vector<std::pair<std::string, std::string>>> list_texts(storage::Pool& pool, std::string_view company_id);

// Writes the text, replacing the value (and the time of the last write) of an existing key.
Result<void> upsert_text(storage::Pool& pool, std::string_view company_id, std::string_view key,
                         std::string_view value);
Result<void> upsert_text(storage::DbTransaction& tx, std::string_view company_id, std::string_view key,
                         std::string_view value);

// Writes the layout into a company without sections, in one immediate transaction: the sections
// in template order with sort orders 10, 20, ... per parent key, then the texts by upsert (so a
// text the company had under one of the template's keys is replaced). The emptiness check runs
// inside the transaction, so of two concurrent applications one writes and the other fails.
// Failure: AlreadyExists ("AnnualReportTemplate", the company) when the company has a section;
// Storage. Nothing is written on failure.
Result<void> apply_report_template(storage::Pool& pool, std::string_view company_id,
                                   const AnnualReportTemplate& layout);

}  // namespace mendavor::annual_report::store
