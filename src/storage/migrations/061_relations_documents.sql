-- The document list reads only the description of each document, never its bytes. The bytes of a
-- document kept in the database lie in its row before `uploaded_at`, so a list that reads the
-- rows walks every stored file; this index holds all the listed columns, for the list of a
-- company and for that of one booking, newest first.
CREATE INDEX IF NOT EXISTS idx_documents_list
    ON documents (company_id, transaction_id, uploaded_at, id, filename, mime_type, size_bytes);
