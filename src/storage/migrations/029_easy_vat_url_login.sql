-- The VAT button pointed at the tax authority's VAT information page; move rows that still hold
-- that old default to the login page. Values that users entered are left alone.

UPDATE settings
SET value = 'https://www.belastingdienst.nl/wps/wcm/connect/nl/home/content/inloggen-mijn-belastingdienst'
WHERE key = 'easy_vat_url'
  AND value = 'https://www.belastingdienst.nl/wps/wcm/connect/nl/btw/btw';
