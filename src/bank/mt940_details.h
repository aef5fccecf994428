// What an MT940 entry's details say about the other party and the payment: the ":86:" text (and
// the supplementary details of the ":61:" line) read in the layouts the Dutch banks write.
//
//  - Code words "/CODE/value": ING's "/CNTP/account/BIC/name/city/" and "/REMI/USTD//text/",
//    the flat "/IBAN/ /BIC/ /NAME/ /REMI/ /EREF/" of ABN AMRO, Knab and Triodos, Rabobank's
//    "/ORDP//NAME/" and "/BENM//NAME/" (the counterparty IBAN then on the ":61:" line's second
//    line), with the other code words of those layouts (/EREF/, /MARF/, /CSID/, /ULTD/, ...);
//  - labelled text "IBAN: ... BIC: ... NAAM: ... OMSCHRIJVING: ..." (ABN AMRO's SEPA texts);
//  - free text, whose one IBAN is the counterparty's; de Volksbank (SNS, ASN, RegioBank) and bunq
//    write it first, with the name after it on the same line and the payment text below.
// A name is only ever the value of a name field (or the rest of such an IBAN's line), never a
// piece of a coded field; the ultimate parties' names (/ULTC/, /ULTD/) are not the counterparty's.
#pragma once

#include <string_view>

#include "bank/bank_statement.h"

namespace mendavor::bank {

// The width of an MT940 ":86:" line (6 lines of 65 characters): a bank that fills a line to it
// wraps the text there, in the middle of a word or a code word as it comes.
inline constexpr std::size_t kMt940LineWidth = 65;

struct Mt940Details {
  std::string_view description;  // the remittance text; the whole text when it names none
  OptionalText counterparty_name;
  OptionalText counterparty_iban;
  OptionalText counterparty_bic;
};

// Reads the details of one entry. `supplementary`: the lines between the ":61:" line and ":86:"
// (the statement line's supplementary details); `information`: the ":86:" text after its tag and
// the lines that continue it. Both as written, line ends included. A line of kMt940LineWidth
// characters or more runs on into the next; shorter lines are joined with a space. Without
// `information` the supplementary lines are read in its place. Texts are views into the inputs or
// into `texts`. Pure apart from `texts`; safe on any bytes.
Mt940Details read_mt940_details(std::string_view supplementary, std::string_view information, TextStore& texts);

}  // namespace mendavor::bank
