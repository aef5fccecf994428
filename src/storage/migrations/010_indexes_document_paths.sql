-- Indexes for the common lookups, and documents kept on the file system.

CREATE INDEX IF NOT EXISTS idx_relations_name ON relations (company_id, name);
CREATE INDEX IF NOT EXISTS idx_transaction_lines_date ON transaction_lines (company_id, effective_date);
CREATE INDEX IF NOT EXISTS idx_sessions_expires ON sessions (expires_at);
CREATE INDEX IF NOT EXISTS idx_transactions_journal_year ON transactions (company_id, journal_id, fiscal_year);
CREATE INDEX IF NOT EXISTS idx_ledger_type ON ledger_accounts (company_id, account_type);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_lookup ON exchange_rates (from_currency, to_currency, date);

ALTER TABLE documents ADD COLUMN storage_path TEXT;
