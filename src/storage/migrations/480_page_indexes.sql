-- A page of an account's ledger entries costs a page: the account's lines in their bookings'
-- order (booking_date, which the triggers keep equal to the booking's date, then the booking and
-- the line), so that the page is the first rows of one range of one index from the year's first
-- booking date on, each checked against its booking by key; before, every line of the account in
-- every year was read and sorted to show fifty.
CREATE INDEX IF NOT EXISTS idx_tl_account_booking_date
    ON transaction_lines (company_id, account_id, booking_date, transaction_id, line_nr);

-- The first booking date of a fiscal year, where that range starts: one step of this index.
CREATE INDEX IF NOT EXISTS idx_transactions_year_date ON transactions (company_id, fiscal_year, date);

-- A page of one entity's audit trail, newest first: the entity's entries in time order (the key
-- after the time orders entries of the same second), so that the page is the first rows of one
-- range; idx_audit_entity held the entity's entries without their time, and the planner walked
-- the company's whole trail by time instead to spare the sort. The new index serves every query
-- the old one served (the same leading columns), which goes (RETIRED_INDEXES).
CREATE INDEX IF NOT EXISTS idx_audit_entity_time ON audit_log (company_id, entity_type, entity_id, timestamp);
DROP INDEX IF EXISTS idx_audit_entity;
