// The two payroll services that answer JSON to a bearer API key, Loket and Employes: one
// connection test and one sync, told apart by a table of their paths, texts and member names.
//
// Blocking (one request of at most 20 seconds per call); stateless, thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "integrations/payroll/payroll_journal.h"
#include "integrations/provider.h"

namespace mendavor::integrations {

inline constexpr std::chrono::seconds kJsonPayrollTimeLimit{20};

// The names of the members a service's totals answer carries, by PayrollTotals field.
struct PayrollJsonMembers {
  std::string_view employee_count;
  std::string_view gross_salary;
  std::string_view employer_social_contributions;
  std::string_view employer_pension_contribution;
  std::string_view holiday_allowance_accrual;
  std::string_view wage_tax;
  std::string_view total_pension_contribution;
  std::string_view net_salary;
};

// What tells one JSON payroll service from the other.
struct JsonPayrollService {
  std::string_view provider_id;   // "loket": the draft's description and the event's provider
  std::string_view test_what;     // "Loket /me": the connection test's status text
  std::string_view rejected_key;  // InvalidCredentials text of a 401 in the connection test
  std::string_view totals_what;   // "Loket /monthly-totals": the sync's status text
  PayrollJsonMembers members;
};

// The totals of `period` in a service's answer; every member missing from it (or an answer that
// is no object) reads as zero.
PayrollTotals read_payroll_totals(const json::Value& answer, const PayrollJsonMembers& members,
                                  const PayrollPeriod& period);

// GET `url` with the bearer key: 2xx passes (the body is not read); 401 is InvalidCredentials
// with the service's text; another status Provider "{test_what} returned {status}"; no answer
// Network.
IntegrationResult<void> test_json_payroll(const JsonPayrollService& service, std::string url, std::string_view api_key);

// One month of a sync: GET `url` with the bearer key; 404 is the period-not-available outcome;
// another status outside 2xx Provider "{totals_what} returned {status}"; a body that is not JSON
// Provider "parse JSON: ..."; otherwise the draft is built and stored under
// "{period_key}-YYYY-MM" with the answer as compact JSON for payload.
IntegrationResult<SyncOutcome> sync_json_payroll(const SyncContext& context, const JsonPayrollService& service,
                                                 std::string url, std::string_view api_key, std::string_view period_key,
                                                 const PayrollPeriod& period);

}  // namespace mendavor::integrations
