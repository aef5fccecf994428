-- The posting checks read a relation's history on every booking that names a relation: its lines
-- on one account and side (the unusual amount) and all its lines (the VAT rate). With the account,
-- the side, the booking and the amount in the index, they find just those lines and read no line
-- row; the booking's date still comes from the booking.
--   idx_transaction_lines_relation (company_id, relation_id): the leading columns of the new index,
--     which serves every query it served; it goes, so that a line insert keeps one index fewer.
-- The initial script still creates it; the runner passes over that statement (RETIRED_INDEXES).

CREATE INDEX IF NOT EXISTS idx_tl_relation_history
    ON transaction_lines (company_id, relation_id, account_id, debit_credit, transaction_id, amount);
DROP INDEX IF EXISTS idx_transaction_lines_relation;
