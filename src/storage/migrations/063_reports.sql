-- Indexes of the financial reports. A report folds the posted lines of one fiscal year in a single
-- pass: the year's bookings come in key order from the first index, and each booking's lines from
-- the second, both without reading a table row. Lines of one booking are stored side by side, so
-- the pass reads the pages of the year once.

CREATE INDEX IF NOT EXISTS idx_transactions_year_posted ON transactions (company_id, fiscal_year, is_posted, id);
CREATE INDEX IF NOT EXISTS idx_tl_booking_amounts
    ON transaction_lines (company_id, transaction_id, account_id, debit_credit, amount, base_amount, relation_id);
