-- The user's language tag for formatting dates, numbers and amounts in the front end.

ALTER TABLE users ADD COLUMN locale TEXT NOT NULL DEFAULT 'nl-NL';
