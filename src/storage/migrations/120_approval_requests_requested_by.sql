-- Who asked for each approval request, so that nobody decides their own request (four eyes).
-- NULL for requests made before this column existed and for those made by the system itself.
-- Run at every start: once the column exists the statement fails and is skipped.
ALTER TABLE approval_requests ADD COLUMN requested_by TEXT;
