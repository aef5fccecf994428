// The held payloads read with the direct routes' record forms.
#include "api/routes/held_change_apply.h"

#include "api/records/company_records.h"
#include "api/records/domain_records.h"
#include "json/record.h"
#include "master_data/held_change_apply.h"

namespace mendavor::api {
namespace {

template <class T>
std::expected<T, std::string> read_record(std::string_view payload) {
  T record{};
  json::Error error;
  if (!json::read_whole(payload, record, error)) return std::unexpected(error.describe());
  return record;
}

std::expected<master_data::CompanyNaming, std::string> read_company(std::string_view payload) {
  auto body = read_record<CreateCompanyBody>(payload);
  if (!body) return std::unexpected(std::move(body).error());
  return master_data::CompanyNaming{std::move(body->id), std::move(body->name)};
}

constexpr master_data::PayloadReaders kReaders{read_record<LedgerAccount>, read_record<Relation>, read_record<Journal>,
                                               read_company};

}  // namespace

std::expected<void, std::string> apply_held_change(storage::DbTransaction& db, std::string_view company_id,
                                                   const approvals::HeldChange& change) {
  return master_data::apply_held_change(db, company_id, change, kReaders);
}

}  // namespace mendavor::api
