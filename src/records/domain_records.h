// JSON forms of the core records of the books: bookings and their lines, journals, ledger
// accounts, relations with their addresses and bank accounts, VAT codes, fiscal periods, and the
// page of a paged list. They are the bodies the API reads and answers, and the payloads that the
// domain rooms hold (a held change carries the record its route received). Fields are written in
// declaration order.
//
//   json::Writer w;
//   json::Codec<Transaction>::write(w, booking);
//   Transaction booking;
//   json::Error error;
//   if (!json::read_whole(text, booking, error)) ...  // json/record.h
#pragma once

#include <array>
#include <string_view>

#include "core/records.h"
#include "json/codec_fwd.h"
#include "json/writer.h"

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
