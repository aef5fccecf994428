-- The posting checks read a relation's history on every booking that names a relation: its lines
-- on one account and side (the unusual amount) and all its lines (the VAT rate), each with its
-- booking's date.
--   idx_tl_relation_history: with the account, the side, the booking and the amount beside the
--     relation, they find just those lines and read no line row.
--   idx_transactions_key_date: the booking's date beside its key, so that the date of each booking
--     of the history is one index lookup instead of the key and then the row. New bookings take
--     the next numbers, so their entries land on the index's last page.
--   idx_transaction_lines_relation (company_id, relation_id): the leading columns of the new lines
--     index, which serves every query it served; it goes, so that a line insert keeps one index
--     fewer. The initial script still creates it; the runner passes over that statement
--     (RETIRED_INDEXES).

CREATE INDEX IF NOT EXISTS idx_tl_relation_history
    ON transaction_lines (company_id, relation_id, account_id, debit_credit, transaction_id, amount);
CREATE INDEX IF NOT EXISTS idx_transactions_key_date ON transactions (company_id, id, date);
DROP INDEX IF EXISTS idx_transaction_lines_relation;
