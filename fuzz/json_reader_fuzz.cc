// libFuzzer target for the JSON reader and the request readers built on it.
//
// Properties checked on every input, besides "no crash, no sanitizer report":
//   - a text that parses writes back to a text that parses to the same value;
//   - a record that reads writes back to JSON that reads to the same record;
//   - every refusal carries a status of 400, 413, 415 or 422 and a non-empty text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/records/shared_records.h"
#include "api/request_readers.h"
#include "json/json.h"
#include "json/reader.h"
#include "json/record.h"
#include "records/domain_records.h"

namespace {

using namespace mendavor;

struct FuzzQuery {
  std::string q;
  std::optional<std::string> company_id;
  std::optional<std::int64_t> id;
  std::optional<std::uint8_t> period;
  std::optional<bool> closed;
  std::optional<JournalType> journal_type;
  std::optional<Decimal> amount;
  std::optional<Date> date;
};

}  // namespace

namespace mendavor::json {
MENDAVOR_JSON_RECORD(FuzzQuery);
constexpr FieldDef<FuzzQuery> kFuzzQueryFields[] = {
    field<&FuzzQuery::q>("q"),
    field<&FuzzQuery::company_id>("company_id", Presence::Optional),
    field<&FuzzQuery::id>("id", Presence::Optional),
    field<&FuzzQuery::period>("period", Presence::Optional),
    field<&FuzzQuery::closed>("closed", Presence::Optional),
    field<&FuzzQuery::journal_type>("journal_type", Presence::Optional),
    field<&FuzzQuery::amount>("amount", Presence::Optional),
    field<&FuzzQuery::date>("date", Presence::Optional),
};
MENDAVOR_JSON_FIELDS(FuzzQuery, kFuzzQueryFields)
}  // namespace mendavor::json

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_refusal(const api::Refusal& r) {
  check(r.status == 400 || r.status == 413 || r.status == 415 || r.status == 422);
  check(!r.body.empty());
}

template <class T>
void record_round_trip(std::string_view text) {
  auto read = api::read_json_record<T>("application/json", text);
  if (!read) {
    check_refusal(read.error());
    return;
  }
  std::string written = json::write_to_string(*read);
  auto again = api::read_json_record<T>("application/json", written);
  check(again.has_value());
  check(*again == *read);
  check(json::write_to_string(*again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto value = json::parse(text);
  if (value) {
    std::string written = json::to_string(*value);
    auto again = json::parse(written);
    check(again.has_value());
    check(*again == *value);
  } else {
    check(!value.error().message.empty());
    (void)value.error().text();
  }
  (void)json::parse(text, json::ParseOptions{.reject_duplicate_keys = true});

  json::Reader skipper(text);
  if (!skipper.skip_value()) (void)skipper.take_error().text();

  record_round_trip<Transaction>(text);
  record_round_trip<Relation>(text);
  record_round_trip<SuggestedBooking>(text);
  record_round_trip<IdPayload>(text);
  record_round_trip<VatRatePeriod>(text);
  record_round_trip<std::vector<LedgerAccount>>(text);

  if (auto q = api::read_query_record<FuzzQuery>(text); !q) check_refusal(q.error());
  if (auto p = api::read_path_value<std::int32_t>(text, {"id"}); !p) check_refusal(p.error());
  (void)api::is_json_content_type(text);
  return 0;
}
