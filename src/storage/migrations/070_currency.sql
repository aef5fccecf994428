-- The deltas that revaluation bookings have booked for open foreign-currency items, one row per
-- item and booking. A later revaluation counts the deltas whose booking is still in the books as
-- part of what the item is already worth, so each change in value is booked once. The row goes
-- with its booking.

CREATE TABLE IF NOT EXISTS fx_revaluations (
    company_id TEXT NOT NULL,
    transaction_id INTEGER NOT NULL,
    account_id TEXT NOT NULL,
    relation_id TEXT,
    invoice_ref TEXT NOT NULL,
    currency TEXT NOT NULL,
    delta TEXT NOT NULL,
    FOREIGN KEY (company_id, transaction_id) REFERENCES transactions (company_id, id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_fx_revaluations_booking ON fx_revaluations (company_id, transaction_id);

CREATE TRIGGER IF NOT EXISTS trg_fx_revaluations_company_fk
BEFORE INSERT ON fx_revaluations
FOR EACH ROW
BEGIN
    SELECT RAISE(ABORT, 'company_id_missing')
    WHERE NOT EXISTS (SELECT 1 FROM companies WHERE id = NEW.company_id);
END;
