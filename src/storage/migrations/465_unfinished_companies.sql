-- A company that bulk work is still making or removing (a scenario copy, an audit-file import
-- into a new company, a backup restored as scenario, a purge): that work commits in batches of a
-- few thousand rows so that other companies' writers get the database between them, and until
-- its last batch the company is marked here. A marked company is in no list, count, login or
-- report and no route finds it; a start that finds one (the server stopped half-way) deletes it.
-- NULL: the company is complete. Otherwise the work under way: 'scenario_copy', 'import',
-- 'scenario_restore' or 'purge'.
ALTER TABLE companies ADD COLUMN unfinished TEXT;

-- The start-up's look for marked companies reads only those.
CREATE INDEX IF NOT EXISTS idx_companies_unfinished ON companies (unfinished) WHERE unfinished IS NOT NULL;
