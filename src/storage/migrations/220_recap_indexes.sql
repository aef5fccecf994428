-- The recap counts what happened in a company after a moment: each of its counts reaches the rows
-- of that company after that moment through one of these, so a recap costs what changed since the
-- last look, not the size of the books.

CREATE INDEX IF NOT EXISTS idx_transactions_created ON transactions (company_id, created_at);
CREATE INDEX IF NOT EXISTS idx_bank_staging_imported ON bank_staging_lines (company_id, imported_at);
CREATE INDEX IF NOT EXISTS idx_bank_staging_booked ON bank_staging_lines (company_id, status, booked_at);
CREATE INDEX IF NOT EXISTS idx_mailbox_messages_created ON mailbox_messages (company_id, created_at);
