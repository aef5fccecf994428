-- The first 8 characters of an API key in plain text, so that a presented key is found with one
-- indexed lookup and verified against its hash once. NULL for keys whose prefix is not recorded.

ALTER TABLE api_keys ADD COLUMN key_prefix TEXT;

CREATE INDEX IF NOT EXISTS idx_api_keys_prefix ON api_keys (key_prefix) WHERE key_prefix IS NOT NULL;
