-- The XAF export reads the posted bookings of one journal and year: this index finds exactly
-- those, where the older ones would walk all of a journal's years or all of the year's journals.
CREATE INDEX IF NOT EXISTS idx_transactions_journal_posted
    ON transactions (company_id, journal_id, fiscal_year, is_posted, id);
