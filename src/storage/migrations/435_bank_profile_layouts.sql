-- What a bank profile needs to read the banks' real exports: preamble lines before the header,
-- a separator that follows the user's settings (';' or ','), columns found by their header names
-- where the bank's layout varies, and amounts written with either decimal mark. The defaults keep
-- every stored profile reading as before; the start-up seed rewrites the built-in rows.
ALTER TABLE bank_profiles ADD COLUMN skip_lines INTEGER NOT NULL DEFAULT 0;
ALTER TABLE bank_profiles ADD COLUMN detect_delimiter INTEGER NOT NULL DEFAULT 0;
ALTER TABLE bank_profiles ADD COLUMN column_names TEXT;
ALTER TABLE bank_profiles ADD COLUMN either_decimal_mark INTEGER NOT NULL DEFAULT 0;
