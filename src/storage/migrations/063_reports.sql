-- Indexes of the financial reports. A report folds the posted lines of one fiscal year in a single
-- pass: the year's posted bookings come in number order from the first index, and each booking's
-- lines from the second, where they lie side by side; neither pass reads a table row. The year index
-- also carries each booking's period and journal, which the trend reports read on the same pass.

CREATE INDEX IF NOT EXISTS idx_transactions_year_posted
    ON transactions (company_id, fiscal_year, is_posted, id, period_number, journal_id);
CREATE INDEX IF NOT EXISTS idx_tl_booking_amounts
    ON transaction_lines (company_id, transaction_id, account_id, debit_credit, amount, base_amount, relation_id);
