-- The review queue lists drafts of any state newest first, and counts the pending and the recently
-- auto-booked ones: one index on the state serves them all without reading a company's whole
-- event history.
CREATE INDEX IF NOT EXISTS idx_integration_events_status
    ON integration_events (company_id, match_status, processed_at DESC);
