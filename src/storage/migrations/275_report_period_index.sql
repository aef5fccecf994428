-- The custom reports read a company's posted bookings of a period by date and reach their lines
-- by the booking key: with the posting flag, the number and the journal beside the date, the
-- pass over a year's bookings reads this index alone instead of every booking's row.
CREATE INDEX IF NOT EXISTS idx_transactions_report_period ON transactions (company_id, date, is_posted, id, journal_id);
