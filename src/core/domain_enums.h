// Enums of the domain that several rooms share: plain enums without dependencies. Their wire names
// for JSON answers are given beside the answers' records (api/records/shared_enums.h).
#pragma once

namespace mendavor {

// The side of a parsed bank statement entry.
enum class CreditDebit { Debit, Credit };
// The weight of a posting-check warning.
enum class Severity { Info, Warning, Critical };
// The format of a bank statement file.
enum class SourceFormat { Camt053, Mt940, Csv };

}  // namespace mendavor
