-- A paid payment is matched to the booking line that carries its invoice number as invoice or
-- document reference: one index per column keeps that lookup from reading every line of the
-- company.
CREATE INDEX IF NOT EXISTS idx_tl_invoice_ref ON transaction_lines (company_id, invoice_ref)
    WHERE invoice_ref IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_tl_doc_ref ON transaction_lines (company_id, doc_ref) WHERE doc_ref IS NOT NULL;
