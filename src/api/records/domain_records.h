// JSON forms of the domain records that several API modules read and write: bookings and their
// lines, journals, ledger accounts and their balances, relations with their addresses and bank
// accounts, VAT codes, fiscal periods, and the page of a paged list. Fields are written in
// declaration order.
//
//   json::Writer w;
//   json::Codec<Transaction>::write(w, booking);
//   auto booking = api::read_json_record<Transaction>(content_type, body);
#pragma once

#include <array>
#include <string_view>

#include "core/records.h"
#include "json/codec_fwd.h"
#include "json/writer.h"

namespace mendavor::ledger {
struct AccountBalance;
}

namespace mendavor::json {

template <class E>
struct EnumNames;

template <>
struct EnumNames<AccountType> {
  static constexpr std::array<std::string_view, 2> names{"Balance", "ProfitLoss"};
};
template <>
struct EnumNames<JournalType> {
  static constexpr std::array<std::string_view, 6> names{"Opening", "Purchase", "Sales", "Bank", "Cash", "Memorial"};
};
template <>
struct EnumNames<DebitCredit> {
  static constexpr std::array<std::string_view, 2> names{"Debit", "Credit"};
};
template <>
struct EnumNames<PeriodStatus> {
  static constexpr std::array<std::string_view, 2> names{"Open", "Closed"};
};

// Writers leave out base_amount when it is empty; other empty fields are null.
MENDAVOR_JSON_RECORD(TransactionLine);
// `id` is required on the wire even when creating. Writers leave out currency, exchange_rate and
// reverses_id when they are empty.
MENDAVOR_JSON_RECORD(Transaction);
MENDAVOR_JSON_RECORD(Journal);
MENDAVOR_JSON_RECORD(LedgerAccount);
MENDAVOR_JSON_RECORD(Address);
MENDAVOR_JSON_RECORD(BankAccount);
MENDAVOR_JSON_RECORD(Relation);
MENDAVOR_JSON_RECORD(VatCode);
MENDAVOR_JSON_RECORD(FiscalPeriod);
// An account's debit, credit and balance: the ledger's balance route and the trial balance's lines.
MENDAVOR_JSON_RECORD(ledger::AccountBalance);

// Only written: {"items":[...],"total":n,"page":n,"per_page":n}.
template <class T>
struct Codec<PaginatedResult<T>> {
  static void write(Writer& w, const PaginatedResult<T>& in) {
    w.begin_object();
    w.key("items");
    w.begin_array();
    for (const T& item : in.items) Codec<T>::write(w, item);
    w.end_array();
    w.key("total");
    w.unsigned_integer(in.total);
    w.key("page");
    w.unsigned_integer(in.page);
    w.key("per_page");
    w.unsigned_integer(in.per_page);
    w.end_object();
  }
};

}  // namespace mendavor::json
