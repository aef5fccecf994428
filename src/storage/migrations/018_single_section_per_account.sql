-- An account belongs to at most one annual-report section: keep only its most recently added
-- mapping.

DELETE FROM annual_report_section_accounts
WHERE rowid NOT IN (
    SELECT MAX(rowid) FROM annual_report_section_accounts GROUP BY company_id, account_id
);
