// The record machinery on a sample record: presence rules, object and array forms, enums.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace mendavor::json {
// Named (not anonymous) so that the codecs' unused members raise no warnings.
namespace sample {

// The values 0, 1 and 2 serve as index into EnumNames<Color>::names, so both must keep the same
// order.
enum class Color { Red, Green, Blue };

struct Sample {
  std::string name;
  // The 7 here and the true of flag differ from the defaults of their types, so a test can tell
  // whether an absent field was reset or left alone.
  std::int32_t count = 7;
  std::optional<std::string> note;
  std::vector<std::int64_t> items;
  bool flag = true;
  std::optional<Color> color;
};

struct Move {
  std::string from;
  std::string to;
};
struct Rename {
  std::string name;
};
// Holds both variants side by side. tag says which one was read, 0 for move and 1 for rename, and
// the other stays empty.
struct Action {
  std::size_t tag = 0;
  Move move;
  Rename rename;
};
// Puts a tagged enum inside a record, to show what path and position its errors get there.
struct Holder {
  Action action;
};
// A move beside a key of its own, all in one flat object.
struct ScopedMove {
  std::optional<std::string> scope;
  Move move;
};

}  // namespace sample

using sample::Action;
using sample::Color;
using sample::Holder;
using sample::Move;
using sample::Rename;
using sample::Sample;
using sample::ScopedMove;

template <>
struct EnumNames<Color> {
  // The order follows the enumerators, and the texts are also those listed when an unknown variant
  // is refused.
  static constexpr std::array<std::string_view, 3> names{"Red", "Green", "Blue"};
};

// These come before the field tables because the code below already uses the codecs of the
// records, as Codec<Action> does with those of Move and Rename.
MENDAVOR_JSON_RECORD(Sample);
MENDAVOR_JSON_RECORD(Move);
MENDAVOR_JSON_RECORD(Rename);
MENDAVOR_JSON_RECORD(Holder);
MENDAVOR_JSON_RECORD(ScopedMove);

// Written by hand, since an Action is chosen by its type key and not read field by field. The
// specialisation has to stand before the table of Holder, whose field needs it.
template <>
struct Codec<Action> {
  static constexpr std::array<std::string_view, 2> kTags{"move", "rename"};
  // tag is the index of the type text in kTags, so a new variant needs its name there and its
  // branch here in the same position.
  static bool read_variant(std::size_t tag, Reader& r, Action& out) {
    out.tag = tag;
    return tag == 0 ? Codec<Move>::read(r, out.move) : Codec<Rename>::read(r, out.rename);
  }
  static bool read(Reader& r, Action& out) { return read_tagged<Action>(r, "Action", kTags, &read_variant, out); }
  static void write(Writer&, const Action&) {}
};

// The table sets the order of the array form and of writing, and the presence rules. A field
// without a rule must be there. Defaulted allows absence but refuses null, as the count cases
// show. Optional takes both and is written as null when empty, while color with Omit::WhenEmpty is
// left out.
constexpr FieldDef<Sample> kSampleFields[] = {
    field<&Sample::name>("name"),
    field<&Sample::count>("count", Presence::Defaulted),
    field<&Sample::note>("note", Presence::Optional),
    field<&Sample::items>("items", Presence::Defaulted),
    field<&Sample::flag>("flag", Presence::Defaulted),
    field<&Sample::color>("color", Presence::OptionalDefaulted, Omit::WhenEmpty),
};
MENDAVOR_JSON_FIELDS(Sample, kSampleFields)

constexpr FieldDef<Move> kMoveFields[] = {
    field<&Move::from>("from"),
    field<&Move::to>("to"),
};
MENDAVOR_JSON_FIELDS(Move, kMoveFields)

constexpr FieldDef<Rename> kRenameFields[] = {
    field<&Rename::name>("name"),
};
MENDAVOR_JSON_FIELDS(Rename, kRenameFields)

constexpr FieldDef<Holder> kHolderFields[] = {
    field<&Holder::action>("action"),
};
MENDAVOR_JSON_FIELDS(Holder, kHolderFields)

constexpr FieldDef<ScopedMove> kScopedMoveFields[] = {
    field<&ScopedMove::scope>("scope", Presence::Optional),
    field_in<&ScopedMove::move, &Move::from>("from"),
    defaulting_to(field_in<&ScopedMove::move, &Move::to>("to", Presence::Defaulted),
                  [](ScopedMove& m) { m.move.to = "here"; }),
};
MENDAVOR_JSON_FIELDS(ScopedMove, kScopedMoveFields)

namespace {

// Gives the refusal as text, marked as syntax or data error. A text that is accepted gives
// "(read)", so a case that wrongly passes shows up as a plain mismatch.
template <class T>
std::string read_error(std::string_view text) {
  Reader r(text);
  T out{};
  if (Codec<T>::read(r, out)) return "(read)";
  Error e = r.take_error();
  return (e.is_syntax() ? "syntax: " : "data: ") + e.text();
}

template <class T>
T read_ok(std::string_view text) {
  Reader r(text);
  T out{};
  // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value. After a failure the caller goes on with whatever was read.
  EXPECT_TRUE(Codec<T>::read(r, out)) << text << ": " << r.error().text();
  return out;
}

TEST(JsonRecordTest, AbsentFieldsFollowTheirPresenceRule) {
  Sample s = read_ok<Sample>(R"({"name":"a"})");
  EXPECT_EQ(s.name, "a");
  EXPECT_EQ(s.count, 0);  // the kind's default, not the member initialiser
  EXPECT_FALSE(s.note);
  EXPECT_TRUE(s.items.empty());
  EXPECT_FALSE(s.flag);
  EXPECT_FALSE(s.color);

  // Unknown keys are skipped whatever they hold. An enum may also be written as an object with the
  // variant as its one key and null as value.
  Sample full = read_ok<Sample>(
      R"( {"flag":true,"note":"n","extra":{"deep":[1,{"x":null}]},"name":"b","count":-3,"items":[1,2],"color":{"Blue":null}} )");
  EXPECT_EQ(full.count, -3);
  EXPECT_EQ(full.note, "n");
  EXPECT_EQ(full.items, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(full.flag);
  EXPECT_EQ(full.color, Color::Blue);

  EXPECT_FALSE(read_ok<Sample>(R"({"name":"a","note":null,"color":null})").note);
}

TEST(JsonRecordTest, ArrayFormTakesValuesInDeclarationOrder) {
  // The list may end after the third value, because items, flag and color can be left out in this
  // form too. An Optional field such as note cannot: its place needs at least a null.
  Sample s = read_ok<Sample>(R"(["a",1,null])");
  EXPECT_EQ(s.name, "a");
  EXPECT_EQ(s.count, 1);
  EXPECT_FALSE(s.flag);
  Sample all = read_ok<Sample>(R"(["a",1,"n",[5],true,"Green"])");
  EXPECT_EQ(all.color, Color::Green);
  EXPECT_TRUE(all.flag);
}

TEST(JsonRecordTest, RefusalTexts) {
  // In ["a"] the count is defaulted and the list then fails at note, index 2, hence "invalid
  // length 2" for a list of one value. 2147483648 is one more than an i32 holds, so it is a wrong
  // value and not a wrong type. Skipped keys are still checked for form, which is why the bad list
  // under "extra" is refused. In the array form the path shows the index in place of the field
  // name.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"count":1})", "data: missing field `name` at line 1 column 11"},
      {R"({"name":"a","name":"b"})", "data: duplicate field `name` at line 1 column 18"},
      {R"({"name":"a" , "name" : "b"})", "data: duplicate field `name` at line 1 column 21"},
      {R"({"name":"a","count":null})", "data: count: invalid type: null, expected i32 at line 1 column 24"},
      {R"({"name":"a","count":2147483648})",
       "data: count: invalid value: integer `2147483648`, expected i32 at line 1 column 30"},
      {R"({"name":"a","count":"1"})", "data: count: invalid type: string \"1\", expected i32 at line 1 column 23"},
      {R"({"name":"a","items":[1,"x"]})",
       "data: items[1]: invalid type: string \"x\", expected i64 at line 1 column 26"},
      {R"({"name":"a","items":{}})", "data: items: invalid type: map, expected a sequence at line 1 column 20"},
      {R"({"name":"a","color":"Purple"})",
       "data: color: unknown variant `Purple`, expected one of `Red`, `Green`, `Blue` at line 1 column 28"},
      {R"({"name":"a","color":5})", "syntax: color: expected value at line 1 column 21"},
      {R"({"name":"a","color":{"Red":1}})",
       "data: color: invalid type: integer `1`, expected unit at line 1 column 28"},
      {R"({"name":"a","color":{"Red":null,"Blue":null}})", "syntax: color: expected value at line 1 column 31"},
      {R"({"name":"a","extra":[1,}])", "syntax: extra: expected value at line 1 column 24"},
      {R"({"name":"a" "count":1})", "syntax: expected `,` or `}` at line 1 column 13"},
      {R"({"name":"a","note" 1})", "syntax: note: expected `:` at line 1 column 20"},
      {R"(["a"])", "data: invalid length 2, expected struct Sample with 6 elements at line 1 column 5"},
      {R"(["a",1,null,[],true,null,2])", "syntax: trailing characters at line 1 column 26"},
      {R"(["a",1,null,[],true,null,])", "syntax: trailing comma at line 1 column 26"},
      {R"([["a"]])", "data: [0]: invalid type: sequence, expected a string at line 1 column 1"},
      {"5", "data: invalid type: integer `5`, expected struct Sample at line 1 column 1"},
      {"", "syntax: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(read_error<Sample>(input), expected) << input;
}

TEST(JsonRecordTest, WritesFieldsInOrderLeavingOutWhatIsMarked) {
  Sample s;
  s.name = "a\"b";
  s.count = 3;
  s.items = {1, -2};
  // The empty note is written as null, while the empty color does not appear at all.
  EXPECT_EQ(write_to_string(s), R"({"name":"a\"b","count":3,"note":null,"items":[1,-2],"flag":true})");
  s.color = Color::Green;
  s.note = "x";
  EXPECT_EQ(write_to_string(s), R"({"name":"a\"b","count":3,"note":"x","items":[1,-2],"flag":true,"color":"Green"})");
}

TEST(JsonRecordTest, TaggedEnumPicksTheVariantByItsTypeKey) {
  // The type key stands in the middle on purpose: fields before it have to be kept until the
  // variant is known.
  Action a = read_ok<Action>(R"({"to":"b","type":"move","from":"a"})");
  EXPECT_EQ(a.tag, 0u);
  EXPECT_EQ(a.move.from, "a");
  EXPECT_EQ(a.move.to, "b");
  Action r = read_ok<Action>(R"({"type":"rename","name":"x\n","ignored":[1]})");
  EXPECT_EQ(r.tag, 1u);
  EXPECT_EQ(r.rename.name, "x\n");

  // A missing, repeated or unknown type is refused before any variant is read.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"from":"a"})", "data: missing field `type` at line 1 column 12"},
      {R"({"type":"move","type":"move"})", "data: duplicate field `type` at line 1 column 21"},
      {R"({"type":"jump"})", "data: type: unknown variant `jump`, expected `move` or `rename` at line 1 column 14"},
      {R"({"type":5})", "data: type: invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {"5", "data: invalid type: integer `5`, expected internally tagged enum Action at line 1 column 1"},
      // Failures inside the variant carry no path into the object, and no position of their own
      // at the top level.
      {R"({"type":"move","from":"a"})", "data: missing field `to`"},
      {R"({"type":"move","from":"a","to":1})", "data: invalid type: integer `1`, expected a string"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(read_error<Action>(input), expected) << input;

  // Inside a record, such a failure takes the position where the record ends.
  EXPECT_EQ(read_error<Holder>(R"({"action":{"type":"move","from":"a"}})"),
            "data: action: missing field `to` at line 1 column 37");
}

TEST(JsonRecordTest, InnerRecordFieldsStandBesideTheOuterOnes) {
  // The fields of the inner move are read from the same flat object, in any order among the outer
  // ones.
  ScopedMove m = read_ok<ScopedMove>(R"({"to":"b","extra":1,"from":"a","scope":"s"})");
  EXPECT_EQ(m.scope, "s");
  EXPECT_EQ(m.move.from, "a");
  EXPECT_EQ(m.move.to, "b");
  // Without "to" the function given to defaulting_to fills in "here" instead of an empty string.
  EXPECT_EQ(read_ok<ScopedMove>(R"({"from":"a"})").move.to, "here");
  // In the array form the inner fields take their own places after scope. The null keeps the place
  // of scope, and "to" may be left off the end.
  EXPECT_EQ(read_ok<ScopedMove>(R"([null,"a"])").move.to, "here");
  EXPECT_EQ(read_error<ScopedMove>(R"({"to":"b"})"), "data: missing field `from` at line 1 column 10");
  // The path names the key as it stands in the text, "from", and not the member that holds it.
  EXPECT_EQ(read_error<ScopedMove>(R"({"from":1})"),
            "data: from: invalid type: integer `1`, expected a string at line 1 column 9");
  EXPECT_EQ(write_to_string(m), R"({"scope":"s","from":"a","to":"b"})");
}

}  // namespace
}  // namespace mendavor::json
