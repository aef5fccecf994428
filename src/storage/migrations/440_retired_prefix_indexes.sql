-- Indexes whose columns lead another index of the same table, which serves every query they
-- served; every insert of a booking or a line kept them up to date for nothing:
--   idx_transaction_lines_account (company_id, account_id): the leading columns of
--     idx_tl_account_amount (company_id, account_id, amount).
--   idx_transactions_journal_year (company_id, journal_id, fiscal_year): the leading columns of
--     idx_transactions_journal_posted (company_id, journal_id, fiscal_year, is_posted, id).
-- The scripts that created them stay as they are; the runner passes over those statements
-- (RETIRED_INDEXES).

DROP INDEX IF EXISTS idx_transaction_lines_account;
DROP INDEX IF EXISTS idx_transactions_journal_year;
