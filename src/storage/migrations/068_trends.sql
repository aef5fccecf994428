-- The trend reports read each posted booking's period and journal on their pass over a year. The
-- year index carries both, so the pass still reads no booking row; the reports that need neither
-- use it as before.

DROP INDEX IF EXISTS idx_transactions_year_posted;
CREATE INDEX IF NOT EXISTS idx_transactions_year_posted
    ON transactions (company_id, fiscal_year, is_posted, id, period_number, journal_id);
