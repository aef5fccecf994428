// The four master-data importers: their columns, their rules and the table each writes.
//
// Relations and VAT codes are company data, written for the company the request acts on;
// exchange rates and currencies belong to no company. Every cell is trimmed of Unicode white
// space before it is tested or stored, except a relation's street, postal code and city and a
// currency's symbol, which are stored as the file has them.
#pragma once

#include "imports/import_procedure.h"

namespace mendavor::imports {

// id, naam (required); contact, telefoon, email, website, kvk, btw_land, btw_nummer, straat,
// postcode, plaats, land. Skipped without id; "relatie {id}: naam is verplicht" without naam.
const CsvImporter& relations_importer();

// code, omschrijving, percentage (required); rekening_te_betalen, rekening_te_vorderen. Skipped
// without code; "BTW-code {code}: omschrijving leeg", "BTW-code {code}: percentage leeg", and
// "BTW-code {code}: percentage ongeldig" for a percentage that is no decimal (the VAT-code reads
// take the rate as one).
const CsvImporter& vat_codes_importer();

// datum, van, naar, koers (all required). Skipped when datum and van are both empty;
// "datum/van/naar/koers leeg" when any is; "error.currency.invalid_rate" for a koers that is no
// positive decimal, "error.currency.invalid_date" for a datum that is no ISO date.
const CsvImporter& exchange_rates_importer();

// code, naam (required); symbool, decimalen, actief. Skipped without code; "valuta {code}: naam
// leeg" without naam. decimalen: a signed 64-bit decimal integer, else 2; actief: 1 for empty,
// "1", "ja", "yes" or "true" (any letter case), else 0.
const CsvImporter& currencies_importer();

}  // namespace mendavor::imports
