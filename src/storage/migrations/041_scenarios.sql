-- What-if scenarios: a scenario company is a copy of the company named by parent_company_id.

ALTER TABLE companies ADD COLUMN parent_company_id TEXT;
ALTER TABLE companies ADD COLUMN is_scenario INTEGER NOT NULL DEFAULT 0;
ALTER TABLE companies ADD COLUMN scenario_label TEXT;
ALTER TABLE companies ADD COLUMN scenario_note TEXT;
ALTER TABLE companies ADD COLUMN scenario_created_at TEXT;
ALTER TABLE companies ADD COLUMN scenario_created_by TEXT;

CREATE INDEX IF NOT EXISTS idx_companies_parent ON companies (parent_company_id)
    WHERE parent_company_id IS NOT NULL;
