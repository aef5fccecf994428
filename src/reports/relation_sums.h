// The debtors', creditors' and aging reports' sums from the relation totals the schema keeps
// (storage/relation_totals.h), read in two statements whose rows grow with the relations, not with
// their lines: per relation and foreign currency its debit, credit and own amounts, and per
// relation its running sum before each of three dates. Nothing when the totals cannot stand for
// the lines (not yet added up, or a line among them of a form they do not add); the caller then
// reads the lines.
//
// Failure: Storage with the database's text. Thread-safe: each call borrows a pool connection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/result.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

// A sum in cents with the counts of its lines of one and two places: the decimal that adding the
// lines' texts gives. Nothing when the counts do not fit the cents (books changed by hand).
struct CentsSum {
  std::int64_t cents = 0;
  std::int64_t lines_1dp = 0;
  std::int64_t lines_2dp = 0;
  std::optional<Decimal> decimal() const;
  CentsSum minus(const CentsSum& other) const;
};

// One relation's lines of posted bookings of the year and every year before it on the matching
// accounts, in base amounts: debit and credit, and per foreign currency of lines with a base
// amount their own amounts with debit positive.
struct RelationSums {
  std::string relation_id;
  std::optional<std::string> relation_name;
  CentsSum debit;
  CentsSum credit;
  std::vector<std::pair<std::string, CentsSum>> own_by_currency;  // currency as stored, '' for none
};

// By relation id in byte order; nothing when the lines must be read instead.
Result<std::optional<std::vector<RelationSums>>> read_relation_sums(storage::Pool& pool, std::string_view company_id,
                                                                    std::int32_t through_year,
                                                                    std::string_view account_pattern);

// Per relation the signed (debit positive) sum of its lines dated before each of `days`.
struct RelationCuts {
  std::string relation_id;
  std::array<CentsSum, 3> before{};
};

// By relation id in byte order; a relation without lines before any of the days is left out.
Result<std::vector<RelationCuts>> read_relation_cuts(storage::Pool& pool, std::string_view company_id,
                                                     std::int32_t through_year, std::string_view account_pattern,
                                                     const std::array<std::string, 3>& days);

}  // namespace mendavor::reports
