-- Rate to the base currency applied at posting, and the line amounts frozen in the base currency.
-- Readers take COALESCE(base_amount, amount).

ALTER TABLE transactions ADD COLUMN exchange_rate TEXT;
ALTER TABLE transaction_lines ADD COLUMN base_amount TEXT;
