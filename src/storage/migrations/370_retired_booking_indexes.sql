-- Indexes of the bookings and their lines that others serve in full: every insert of a booking or
-- a line kept them up to date for no query of their own.
--   idx_tl_account_year (company_id, account_id): the same columns as idx_transaction_lines_account.
--   idx_tl_transaction (company_id, transaction_id): the leading columns of the lines' key.
--   idx_transactions_journal (company_id, journal_id): the leading columns of
--     idx_transactions_journal_year, idx_transactions_journal_date and idx_transactions_journal_posted.
--   idx_transactions_date (company_id, date): the leading columns of idx_transactions_report_period.
-- The scripts that created them still say CREATE INDEX IF NOT EXISTS; the runner passes over those
-- statements (RETIRED_INDEXES), so that a start does not build them anew only to drop them here.

DROP INDEX IF EXISTS idx_tl_account_year;
DROP INDEX IF EXISTS idx_tl_transaction;
DROP INDEX IF EXISTS idx_transactions_journal;
DROP INDEX IF EXISTS idx_transactions_date;
