// The one JSON form of a proposed booking: how it is written, what reading it accepts and the
// exact refusals with their member paths; and the strict reader of AutoConfirmMode that the
// booking configurations use.
#include "integrations/suggested_booking.h"

#include <gtest/gtest.h>

#include "integrations/auto_confirm_mode.h"
#include "json/record.h"

namespace mendavor::integrations {
namespace {

constexpr std::string_view kDecimalExpected = "a Decimal type representing a fixed-point number";

// One line has only a transaction id and the other only a relation id, so both ways of leaving out
// an id are covered. The amounts mix 100.00 with a plain 0 to show the scale, and the description
// has quotes, which need escaping in JSON, next to a dash outside ASCII, which does not.
SuggestedBooking sample() {
  SuggestedBooking booking{"2024-05-03", "Mollie payout S1 \xE2\x80\x94 \"ref\" R1", {}, {}};
  booking.lines.push_back({"1100", *Decimal::parse("100.00"), Decimal(0), "Bank", std::nullopt, "tx-9"});
  booking.lines.push_back({"1290", Decimal(0), *Decimal::parse("100.00"), "Saldo", "R7", std::nullopt});
  return booking;
}

TEST(SerializeSuggestedBooking, WritesCompactJsonInMemberOrderLeavingOutAbsentIdsAndKeepingTheScale) {
  const std::string text = serialize_suggested_booking(sample());
  // The dash stands in an ordinary literal between the raw ones because raw strings do not process
  // escapes. The scale survives as given: "100.00" keeps its two decimals and the zero stays "0".
  EXPECT_EQ(
      text,
      R"({"date":"2024-05-03","description":"Mollie payout S1 )"
      "\xE2\x80\x94"
      R"( \"ref\" R1","lines":[)"
      R"({"account_id":"1100","debit":"100.00","credit":"0","description":"Bank","matched_transaction_id":"tx-9"},)"
      R"({"account_id":"1290","debit":"0","credit":"100.00","description":"Saldo","relation_id":"R7"}],)"
      R"("issues":[]})");
  auto again = read_suggested_booking(text);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, sample());
  EXPECT_EQ(serialize_suggested_booking(*again), text) << "reading and writing again changes nothing";
}

TEST(ReadSuggestedBooking, AcceptsNullIdsUnknownKeysAndTheArrayForm) {
  // The members come in reverse order, so the reader has to go by name. A null id reads the same
  // as one left out.
  auto read = read_suggested_booking(
      R"({"extra":[1],"issues":["x"],"lines":[{"account_id":"1","debit":"150","credit":"0.02","description":"d",)"
      R"("relation_id":null,"matched_transaction_id":null,"note":"gone"}],"description":"b","date":"29-02-2024"})");
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->lines.size(), 1u);
  EXPECT_EQ(read->lines[0].debit.to_string(), "150");
  EXPECT_EQ(read->lines[0].credit.to_string(), "0.02");
  EXPECT_EQ(read->lines[0].relation_id, std::nullopt);
  EXPECT_EQ(read->date, "29-02-2024") << "the date is not tested on reading";
  // Unknown keys are dropped while reading, so a booking that is read and written again loses
  // them.
  EXPECT_EQ(serialize_suggested_booking(*read).find("note"), std::string::npos);

  // The array form goes by position: date, description, lines, issues, and in a line account,
  // debit, credit, description, relation, transaction. The null has to hold the relation's place,
  // or "m" would be read as the relation id.
  auto positional = read_suggested_booking(R"(["2024-01-02","p",[["1","5","0","d",null,"m"]],[]])");
  ASSERT_TRUE(positional) << positional.error().text();
  EXPECT_EQ(positional->lines.at(0).matched_transaction_id, "m");
  EXPECT_EQ(positional->lines.at(0).relation_id, std::nullopt);
}

TEST(ReadSuggestedBooking, RefusesTheFirstProblemWithItsMemberPath) {
  struct Case {
    std::string text;
    std::string path;
    std::string message;
  };
  // A valid line to put before a faulty one, so that the path has to say lines[1] and cannot pass
  // with a fixed index.
  const std::string line = R"({"account_id":"1","debit":"1","credit":"0","description":"d"})";
  // A wrong value is reported with the path to that value. A missing or duplicate member and a
  // wrong array length belong to the enclosing object, so their path stops there and is empty at
  // the top level. A line given as an array needs all six values: five are refused even though the
  // last one may be null.
  const Case cases[] = {
      {R"({"date":"d","description":"b","lines":[)" + line + "]}", "", "missing field `issues`"},
      {R"({"date":"d","description":"b","lines":[{"account_id":"1","debit":10,"credit":"0","description":"d"}],"issues":[]})",
       "lines[0].debit", "invalid type: integer `10`, expected " + std::string(kDecimalExpected)},
      {R"({"date":"d","description":"b","lines":[)" + line +
           R"(,{"account_id":"1","debit":"abc","credit":"0","description":"d"}],"issues":[]})",
       "lines[1].debit", "invalid value: string \"abc\", expected " + std::string(kDecimalExpected)},
      {R"({"date":"d","description":"b","lines":[["1","5","0","d",null]],"issues":[]})", "lines[0]",
       "invalid length 5, expected struct SuggestedLine with 6 elements"},
      {R"(["d","b",[]])", "", "invalid length 3, expected struct SuggestedBooking with 4 elements"},
      {R"({"date":"d","date":"e","description":"b","lines":[],"issues":[]})", "", "duplicate field `date`"},
      {R"({"date":"d","description":"b","lines":"none","issues":[]})", "lines",
       "invalid type: string \"none\", expected a sequence"},
      {R"({"date":"d","description":"b","lines":[7],"issues":[]})", "lines[0]",
       "invalid type: integer `7`, expected struct SuggestedLine"},
      {R"({"date":1,"description":"b","lines":[],"issues":[]})", "date",
       "invalid type: integer `1`, expected a string"},
      {R"({"date":"d","description":"b","lines":[],"issues":[null]})", "issues[0]",
       "invalid type: null, expected a string"},
      {"5", "", "invalid type: integer `5`, expected struct SuggestedBooking"},
      {R"({"date":"d","description":"b","lines":[],"issues":[]} x)", "", "trailing characters"},
  };
  for (const Case& c : cases) {
    auto read = read_suggested_booking(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().path_text(), c.path) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
    // The short form refuses the same texts but gives back only nullopt, without path or message.
    EXPECT_EQ(parse_suggested_booking(c.text), std::nullopt) << c.text;
  }
  // Seven values in a line: the sixth place is filled, so the extra one has to be noticed. Only
  // the refusal is checked here, not its text.
  EXPECT_FALSE(
      read_suggested_booking(R"({"date":"d","description":"b","lines":[["1","5","0","d",null,null,"x"]],"issues":[]})"))
      << "a line array longer than six values";
}

TEST(AutoConfirmModeReader, AcceptsTheThreeNamesAsTextOrSingleKeyMapAndRefusesTheRest) {
  // A mode may be written as plain text or as a map with the name as its single key and null as
  // the value. Spaces around the parts make no difference.
  const std::pair<std::string_view, AutoConfirmMode> accepted[] = {
      {R"("never")", AutoConfirmMode::Never},
      {R"("green_only")", AutoConfirmMode::GreenOnly},
      {R"("always")", AutoConfirmMode::Always},
      {R"({"always":null})", AutoConfirmMode::Always},
      {R"( { "green_only" : null } )", AutoConfirmMode::GreenOnly},
  };
  for (const auto& [text, mode] : accepted) {
    // Starts as Never, so for the first row only the successful read tells anything; the other
    // rows also have to change the value.
    AutoConfirmMode read = AutoConfirmMode::Never;
    json::Error error;
    ASSERT_TRUE(json::read_whole(text, read, error)) << text << ": " << error.text();
    EXPECT_EQ(read, mode) << text;
  }
  // Names are case-sensitive, so "Always" is unknown. An empty map and a map with two keys give
  // the same message, and a known name with a value other than null is refused because of that
  // value.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"("Always")", "unknown variant `Always`, expected one of `never`, `green_only`, `always`"},
      {R"({"sometimes":null})", "unknown variant `sometimes`, expected one of `never`, `green_only`, `always`"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"never":null,"always":null})", "invalid value: map, expected map with a single key"},
      {R"({"always":1})", "invalid type: integer `1`, expected unit variant"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {R"(["always"])", "invalid type: sequence, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
  };
  for (const auto& [text, message] : refused) {
    AutoConfirmMode read = AutoConfirmMode::Never;
    json::Error error;
    ASSERT_FALSE(json::read_whole(text, read, error)) << text;
    EXPECT_EQ(error.message, message) << text;
  }
  // Writing uses the plain text form; the map form is only accepted on input.
  EXPECT_EQ(json::write_to_string(AutoConfirmMode::GreenOnly), R"("green_only")");
}

// A booking configuration as the providers keep one: the mode missing is Never, a refused mode
// makes the whole configuration unreadable.
struct ModeConfig {
  std::optional<std::string> bank_account_id;
  AutoConfirmMode auto_confirm_mode = AutoConfirmMode::Never;
};

}  // namespace
}  // namespace mendavor::integrations

namespace mendavor::json {
// The record has to be declared in the json namespace, which is why the test's namespaces are
// closed above and opened again below. The struct sits in an unnamed namespace but can still be
// named here, within the same source file.
MENDAVOR_JSON_RECORD(integrations::ModeConfig);
// Ties each member to its JSON key and says what an absent key does. Both may be left out; the
// mode then gets its default, where a plain "keep the old value" would let a reused object carry
// over an earlier mode.
constexpr FieldDef<integrations::ModeConfig> kModeConfigFields[] = {
    field<&integrations::ModeConfig::bank_account_id>("bank_account_id", Presence::OptionalDefaulted),
    field<&integrations::ModeConfig::auto_confirm_mode>("auto_confirm_mode", Presence::Defaulted),
};
MENDAVOR_JSON_FIELDS(integrations::ModeConfig, kModeConfigFields)
}  // namespace mendavor::json

namespace mendavor::integrations {
namespace {

TEST(AutoConfirmModeReader, AMissingModeIsNeverAndAMisspeltOneMakesTheConfigurationUnreadable) {
  // Starts at Always, so the Never expected below can only have been set by the reader.
  ModeConfig config{std::nullopt, AutoConfirmMode::Always};
  json::Error error;
  ASSERT_TRUE(json::read_whole(R"({"bank_account_id":"1100"})", config, error)) << error.text();
  EXPECT_EQ(config.auto_confirm_mode, AutoConfirmMode::Never);
  ASSERT_FALSE(json::read_whole(R"({"bank_account_id":"1100","auto_confirm_mode":"Always"})", config, error));
  // The path names the member, so the one misspelt setting can be found although the whole
  // configuration is refused.
  EXPECT_EQ(error.path_text(), "auto_confirm_mode");
}

}  // namespace
}  // namespace mendavor::integrations
