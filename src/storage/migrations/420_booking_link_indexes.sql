-- When a booking is removed, the rows that recorded it as booked are found by its number: the
-- staged bank line it booked and the margin goods whose purchase or sale it booked. Only rows
-- that hold a number are indexed (most staged lines and goods never do).
CREATE INDEX IF NOT EXISTS idx_bank_staging_booked_transaction
    ON bank_staging_lines (company_id, booked_transaction_id) WHERE booked_transaction_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_margin_goods_purchase_transaction
    ON margin_goods (company_id, purchase_transaction_id) WHERE purchase_transaction_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_margin_goods_sale_transaction
    ON margin_goods (company_id, sale_transaction_id) WHERE sale_transaction_id IS NOT NULL;
