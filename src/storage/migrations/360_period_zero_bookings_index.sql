-- The open items leave out the lines of period 0 bookings: with their own small index those few
-- bookings are found directly, and the lines of the debtor and creditor accounts are read without
-- a lookup of each line's booking.
CREATE INDEX IF NOT EXISTS idx_transactions_period_zero ON transactions (company_id, period_number, id)
    WHERE period_number = 0;
