-- The start screen asks for the date of the latest booking in the company's bank journals: with
-- the date beside the journal, each journal's latest date is one step down this index instead of
-- a pass over every booking of the journal.
CREATE INDEX IF NOT EXISTS idx_transactions_journal_date ON transactions (company_id, journal_id, date);
