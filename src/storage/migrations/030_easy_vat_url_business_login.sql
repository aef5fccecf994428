-- Both earlier defaults of the VAT button move to the business login page, the current default.
-- Values that users entered are left alone.

UPDATE settings
SET value = 'https://www.belastingdienst.nl/wps/wcm/connect/nl/ondernemers/content/inloggen-voor-ondernemers'
WHERE key = 'easy_vat_url'
  AND value IN (
      'https://www.belastingdienst.nl/wps/wcm/connect/nl/btw/btw',
      'https://www.belastingdienst.nl/wps/wcm/connect/nl/home/content/inloggen-mijn-belastingdienst'
  );
