-- Equal lines of one statement (two parking tickets of one day: same date, amount, side and
-- description) are each staged: the second and later ones get a dedup hash of their own, and
-- repeat_of holds the hash of the first, so that booking a line by its texts finds the repeats.
-- Rows staged before, and the first of equal lines, leave it NULL.

ALTER TABLE bank_staging_lines ADD COLUMN repeat_of TEXT;

CREATE INDEX IF NOT EXISTS idx_bank_staging_repeat_of ON bank_staging_lines (company_id, repeat_of, status)
    WHERE repeat_of IS NOT NULL;
