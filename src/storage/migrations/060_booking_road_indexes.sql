-- Indexes for reads whose cost must not grow with the books.

-- A user's groups across all companies are read on every changing request (the read-only rule);
-- without this index that read walks the memberships of every company.
CREATE INDEX IF NOT EXISTS idx_user_groups_member ON user_groups (user_id);

-- The start-up's orphan count walks each tenant table's company ids through an index that starts
-- with company_id; these tables had none.
CREATE INDEX IF NOT EXISTS idx_annual_report_section_accounts_company ON annual_report_section_accounts (company_id);
CREATE INDEX IF NOT EXISTS idx_api_keys_company ON api_keys (company_id);
CREATE INDEX IF NOT EXISTS idx_integration_runs_company ON integration_runs (company_id);
CREATE INDEX IF NOT EXISTS idx_user_invites_company ON user_invites (company_id);

-- The near-duplicate search of every new booking looks for a debit line of the same account and
-- amount: this index finds those few lines however many bookings the account or the week holds.
CREATE INDEX IF NOT EXISTS idx_tl_account_amount ON transaction_lines (company_id, account_id, amount);
