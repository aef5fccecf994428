// The counterparty and the payment text of MT940 entries, one case per layout the Dutch banks
// publish for their exports. The sample lines are written for these tests in each layout: the
// code words of ING (/CNTP/ with its subfields, /REMI/USTD// and /REMI/STRD/), of ABN AMRO,
// Knab and Triodos (/IBAN/ /BIC/ /NAME/ on the ":86:" line itself), Rabobank's /BENM//NAME/ and
// /ORDP//NAME/ with the counterparty's IBAN on the statement line's second line, ABN AMRO's
// labelled SEPA texts, and the free text of de Volksbank (SNS, ASN, RegioBank) and bunq, whose
// first line is the counterparty's IBAN and name.
#include <gtest/gtest.h>

#include "bank/iban_text.h"
#include "bank/mt940.h"
#include "bank/mt940_details.h"

namespace mendavor::bank {
namespace {

// `text` cut into lines of the field's width, as a bank that wraps its ":86:" text writes it:
// wherever the width falls, inside a word or after a space.
std::string wrapped(std::string_view text) {
  std::string lines;
  for (std::size_t at = 0; at < text.size(); at += kMt940LineWidth) {
    lines += std::string(text.substr(at, kMt940LineWidth)) + "\r\n";
  }
  return lines;
}

struct LayoutCase {
  std::string_view bank;
  std::string lines;  // the ":61:" line and what follows it
  std::string_view name;
  std::string_view iban;
  std::string_view bic;
  std::string_view description;
};

std::string text_or_none(const OptionalText& text) {
  return text ? std::string(*text) : "none";
}

TEST(Mt940Details, EachBankLayoutGivesTheCounterpartyAndThePaymentText) {
  const LayoutCase cases[] = {
      {"ING, a transfer received, wrapped inside the city",
       ":61:240105C250,00NTRFEREF//00000000001005\r\n/TRCD/00100/\r\n:86:" +
           wrapped("/EREF/NOTPROVIDED//CNTP/NL44RABO0123456789/RABONL2U/J. Janssen/AMSTERDAM//REMI/USTD//"
                   "Factuur 2024-001 termijn 1/"),
       "J. Janssen", "NL44RABO0123456789", "RABONL2U", "Factuur 2024-001 termijn 1"},
      {"ING, wrapped after a space inside the name",
       ":61:240105C75,00NTRFEREF//00000000001006\r\n:86:" +
           wrapped("/EREF/NOTPROVIDED//CNTP/NL44RABO0123456789/RABONL2U/Bouwbedrijf Van Dam BV///REMI/USTD//"
                   "Voorschot/"),
       "Bouwbedrijf Van Dam BV", "NL44RABO0123456789", "RABONL2U", "Voorschot"},
      {"ING, a direct debit for an ultimate creditor, structured reference",
       ":61:240106D89,95NDDTEREF//00000000001007\r\n:86:" +
           wrapped("/EREF/ENERGIE-2024-01//MARF/M-12345//CSID/NL71ZZZ341234560000//CNTP/NL86INGB0002445588/"
                   "INGBNL2A/Energie BV///ULTC/Energie Holding NV/NL12345//REMI/STRD/CUR/1234567890123456/"),
       "Energie BV", "NL86INGB0002445588", "INGBNL2A", "1234567890123456"},
      {"ING, without the counterparty's BIC",
       ":61:240107D4,50NTRFEREF//00000000001008\r\n:86:/CNTP/NL20INGB0001234567//Bakkerij de Vries///REMI/USTD//"
       "Broodjes/\r\n",
       "Bakkerij de Vries", "NL20INGB0001234567", "none", "Broodjes"},
      {"ABN AMRO, SEPA transfer",
       ":61:2401080108C1250,00N654NONREF\r\n:86:" +
           wrapped("/TRTP/SEPA OVERBOEKING/IBAN/NL50KNAB0255712345/BIC/KNABNL2H/NAME/J. DE BOER/REMI/"
                   "HUUR JANUARI/EREF/NOTPROVIDED"),
       "J. DE BOER", "NL50KNAB0255712345", "KNABNL2H", "HUUR JANUARI"},
      {"ABN AMRO, SEPA direct debit",
       ":61:2401090109D131,20N247NONREF\r\n:86:" +
           wrapped("/TRTP/SEPA Incasso algemeen doorlopend/CSID/NL71ZZZ341234560000/NAME/Zorgverzekeraar NV/"
                   "MARF/123456/REMI/Premie januari/IBAN/NL86INGB0002445588/BIC/INGBNL2A/EREF/PREM-2024-01"),
       "Zorgverzekeraar NV", "NL86INGB0002445588", "INGBNL2A", "Premie januari"},
      {"ABN AMRO, labelled SEPA text",
       ":61:2401100110D512,00N658NONREF\r\n"
       ":86:SEPA Overboeking                 IBAN: NL86INGB0002445588\r\n"
       "BIC: INGBNL2A                    Naam: Belastingdienst\r\n"
       "Omschrijving: 1234567890123456 aanslag 2023\r\n"
       "Kenmerk: 2024-0001\r\n",
       "Belastingdienst", "NL86INGB0002445588", "INGBNL2A", "1234567890123456 aanslag 2023"},
      {"ABN AMRO, a card payment names no counterparty",
       ":61:2401110111D23,45N426NONREF\r\n:86:BEA   NR:AB12CD   11.01.24/12.34 ALBERT HEIJN 1234 AMSTERDAM,PAS123\r\n",
       "none", "none", "none", "BEA   NR:AB12CD   11.01.24/12.34 ALBERT HEIJN 1234 AMSTERDAM,PAS123"},
      {"Rabobank, a payment: the IBAN on the statement line's second line",
       ":61:240112D48,00N064NONREF\r\nNL86INGB0002445588\r\n:86:" +
           wrapped("/EREF/E2E-2024-01//MARF/MND-001//CSID/NL71ZZZ341234560000//BENM//NAME/Energie BV//REMI/"
                   "Termijn januari 2024//ISDT/2024-01-12"),
       "Energie BV", "NL86INGB0002445588", "none", "Termijn januari 2024"},
      {"Rabobank, a transfer received for someone else",
       ":61:240113C60,00N541EREF\r\nNL44RABO0123456789\r\n:86:" +
           wrapped("/EREF/NOTPROVIDED//ORDP//NAME/Stichting Vrienden//ADDR/Dorpsstraat 1 Utrecht//ULTD//NAME/"
                   "Jan Jansen//REMI/Giften december/"),
       "Stichting Vrienden", "NL44RABO0123456789", "none", "Giften december"},
      {"Knab, the IBAN on the :86: line itself",
       ":61:240114C300,00NTRFNONREF//7319\r\n"
       ":86:/IBAN/NL44RABO0123456789/BIC/RABONL2U/NAME/Drukkerij Pieters/REMI/Factuur 2024-17/EREF/NOTPROVIDED\r\n",
       "Drukkerij Pieters", "NL44RABO0123456789", "RABONL2U", "Factuur 2024-17"},
      {"Triodos, coded fields",
       ":61:240115D19,99NTRFNONREF\r\n"
       ":86:/BIC/TRIONL2U/IBAN/NL18TRIO0391234567/NAME/Natuurwinkel BV/REMI/Bestelling 4711/EREF/NOTPROVIDED\r\n",
       "Natuurwinkel BV", "NL18TRIO0391234567", "TRIONL2U", "Bestelling 4711"},
      {"ASN Bank, IBAN and name, the payment text below",
       ":61:240116C45,00NOVBNONREF\r\n:86:NL20INGB0001234567 J. Janssen\r\nBetaling sieraden\r\n", "J. Janssen",
       "NL20INGB0001234567", "none", "Betaling sieraden"},
      {"ASN Bank, a dividend",
       ":61:240117C12,34NOVBNONREF\r\n:86:NL44ASNB0708123456 ASN Beleggingsfondsen\r\n"
       "DIVIDEND 28/01/2020\r\n",
       "ASN Beleggingsfondsen", "NL44ASNB0708123456", "none", "DIVIDEND 28/01/2020"},
      {"SNS Bank, a text over two lines",
       ":61:240118D80,00NOVBNONREF\r\n:86:NL23RGNB0123456789 Verhuurder Smit\r\nHuur februari\r\nparkeerplaats\r\n",
       "Verhuurder Smit", "NL23RGNB0123456789", "none", "Huur februari parkeerplaats"},
      {"bunq, IBAN and name first",
       ":61:240119D35,00NMSCNONREF\r\n:86:NL18TRIO0391234567 Tuincentrum Groen\r\n"
       "Planten voor kantoor\r\n",
       "Tuincentrum Groen", "NL18TRIO0391234567", "none", "Planten voor kantoor"},
      {"free text naming one IBAN elsewhere",
       ":61:240120C500,00NMSCNONREF\r\n:86:Terugbetaling borg via NL22SNSB0912345678, dank u\r\n", "none",
       "NL22SNSB0912345678", "none", "Terugbetaling borg via NL22SNSB0912345678, dank u"},
      {"free text naming two IBANs names none",
       ":61:240121D5,00NMSCNONREF\r\n:86:Van NL22SNSB0912345678 naar NL20INGB0001234567\r\n", "none", "none", "none",
       "Van NL22SNSB0912345678 naar NL20INGB0001234567"},
      {"a code of the IBAN's shape with wrong check digits is none",
       ":61:240122D5,00NMSCNONREF\r\n:86:Machtiging NL71ZZZ341234560000 contributie\r\n", "none", "none", "none",
       "Machtiging NL71ZZZ341234560000 contributie"},
  };
  for (const LayoutCase& c : cases) {
    auto file = parse_mt940(":20:X\r\n:25:NL91ABNA0417164300EUR\r\n" + c.lines + ":62F:C240131EUR0,00\r\n");
    ASSERT_TRUE(file) << c.bank << ": " << file.error().message();
    ASSERT_EQ(file->statements.size(), 1u) << c.bank;
    ASSERT_EQ(file->statements[0].entries.size(), 1u) << c.bank;
    const BankEntry& entry = file->statements[0].entries[0];
    EXPECT_EQ(text_or_none(entry.counterparty_name), c.name) << c.bank;
    EXPECT_EQ(text_or_none(entry.counterparty_iban), c.iban) << c.bank;
    EXPECT_EQ(text_or_none(entry.counterparty_bic), c.bic) << c.bank;
    EXPECT_EQ(entry.description, c.description) << c.bank;
  }
}

TEST(Mt940Details, IbanCheckDigits) {
  for (std::string_view good : {"NL91ABNA0417164300", "DE89370400440532013000", "NL20INGB0001234567"}) {
    EXPECT_TRUE(is_iban(good)) << good;
  }
  for (std::string_view bad : {"NL92ABNA0417164300", "NL91ABNA041716430", "nl91abna0417164300",
                               "NL91 ABNA 0417 1643 00", "NL71ZZZ341234560000", ""}) {
    EXPECT_FALSE(is_iban(bad)) << bad;
  }
}

}  // namespace
}  // namespace mendavor::bank
