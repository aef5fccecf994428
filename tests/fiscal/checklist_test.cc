// The year-end checklist's rules: how a step update moves a decision, and the verdicts drawn
// from the figures, unknown figures included.
#include "fiscal/checklist.h"

#include <gtest/gtest.h>

#include <vector>

namespace mendavor::fiscal {
namespace {

// The moment is passed in as text, so the expected decisions do not depend on the real clock.
constexpr std::string_view kNow = "2025-01-15 10:30:00";
const std::optional<std::string> kUser = "user-jan";

StepDecision open() {
  return {};
}
// The values are, in order, the moment, the user id, the not-applicable flag and the notes. User
// and moment differ from kUser and kNow, so a change that overwrites them is visible.
StepDecision completed() {
  return {"2024-12-01 08:00:00", "user-piet", false, "klaar"};
}
StepDecision not_applicable() {
  return {std::nullopt, std::nullopt, true, std::nullopt};
}

// Completed and not applicable exclude each other: setting one clears the other, while the notes
// stay unless the change brings new ones.
TEST(ApplyStepChange, MovesBetweenOpenCompletedAndNotApplicable) {
  struct Case {
    std::string_view name;
    StepDecision from;
    StepChange change;
    StepDecision to;
  };
  // A change holds completed, not applicable and notes, in that order. An empty value means not
  // mentioned, which differs from false: on a completed step, false in the first place clears the
  // moment and user, while an empty value leaves them.
  const Case cases[] = {
      {"completing", open(), {true, {}, {}}, {std::string(kNow), kUser, false, {}}},
      {"completing again moves the moment", completed(), {true, {}, {}}, {std::string(kNow), kUser, false, "klaar"}},
      {"completing a not-applicable step", not_applicable(), {true, {}, {}}, {std::string(kNow), kUser, false, {}}},
      {"reopening keeps not applicable", not_applicable(), {false, {}, {}}, not_applicable()},
      {"reopening a completed step", completed(), {false, {}, {}}, {{}, {}, false, "klaar"}},
      {"not applicable clears the completion", completed(), {{}, true, {}}, {{}, {}, true, "klaar"}},
      {"applicable again is open", not_applicable(), {{}, false, {}}, open()},
      {"applicable leaves a completion", completed(), {{}, false, {}}, completed()},
      {"completed wins over not applicable", open(), {true, true, {}}, {std::string(kNow), kUser, false, {}}},
      {"not applicable and reopened", completed(), {false, true, {}}, {{}, {}, true, "klaar"}},
      {"notes replace, also by an empty text",
       completed(),
       {{}, {}, ""},
       {"2024-12-01 08:00:00", "user-piet", false, ""}},
      {"an empty change changes nothing", completed(), {}, completed()},
  };
  for (const Case& c : cases) {
    // Adds the name of the case to a failure message, as the loop reports the same source line for
    // each case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(apply_step_change(c.from, c.change, kUser, kNow), c.to);
  }
  // Without a signed-in user a step is still completed, by nobody.
  EXPECT_EQ(apply_step_change(open(), {true, {}, {}}, std::nullopt, kNow),
            (StepDecision{std::string(kNow), std::nullopt, false, std::nullopt}));
}

TEST(CompleterName, DisplayNameThenUserNameThenTheId) {
  // Without a user id there is no completer, even when names are supplied.
  EXPECT_EQ(completer_name(std::nullopt, "Jan", "jan"), std::nullopt);
  EXPECT_EQ(completer_name("u1", "Jan", "jan"), "Jan");
  EXPECT_EQ(completer_name("u1", std::nullopt, "jan"), "jan");
  EXPECT_EQ(completer_name("u1", std::nullopt, std::nullopt), "u1");
}

// "status detail" of a step: the verdict (true/false/null) and the figures in order.
std::string automatic_side(const ChecklistStep& step) {
  // The first test asks whether there is a verdict at all, the second what it is; an unknown
  // verdict must not be read as false.
  std::string out = step.auto_status ? (*step.auto_status ? "true" : "false") : "null";
  if (!step.auto_detail) return out + " null";
  for (const auto& [name, value] : *step.auto_detail) {
    out += fmt::format(" {}=", name);
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
      out += std::to_string(*n);
    } else if (const auto* d = std::get_if<Decimal>(&value)) {
      out += d->to_string();
    } else if (const auto* b = std::get_if<bool>(&value)) {
      out += *b ? "true" : "false";
    } else {
      // Reached when the value is no integer, decimal or boolean, which is how an unknown figure
      // is printed.
      out += "null";
    }
  }
  return out;
}

// Passes no stored decisions, so the lines depend on the figures alone. They follow the order of
// the catalogue, which is why the tests below may pick a step by its index.
std::vector<std::string> automatic_sides(const ChecklistFigures& figures) {
  std::vector<std::string> sides;
  for (const auto& step : checklist_steps({}, figures))
    sides.push_back(fmt::format("{}: {}", step.key, automatic_side(step)));
  return sides;
}

TEST(ChecklistSteps, VerdictsOfTheFigures) {
  // Zero is a known figure here, not a missing one. Nothing pending counts as done, no assets
  // gives no verdict on depreciation, and zero periods out of zero counts as not closed.
  ChecklistFigures empty_books{0, 0, 0, 0, 0, 0, 0, 0, Decimal{}};
  EXPECT_EQ(automatic_sides(empty_books), (std::vector<std::string>{
                                              "bank_imported: true pending=0",
                                              "invoices_booked: true pending=0",
                                              "inventory: null null",
                                              "private_drawings: null account_balance=0",
                                              "depreciation: null no_assets=true",
                                              "prepayments: null null",
                                              "vat_returns_filed: false quarters_filed=0 months_filed=0",
                                              "annual_report_approved: null null",
                                              "periods_closed: false closed=0 total=0",
                                          }));

  // The figures stay just short of a good verdict: 3 of 4 quarters, 11 of 12 months and 11 of 12
  // periods. Of the 5 assets, 2 lack depreciation.
  ChecklistFigures busy{3, 1, 2, 5, 3, 11, 11, 12, *Decimal::parse("-12.50")};
  auto sides = automatic_sides(busy);
  EXPECT_EQ(sides[0], "bank_imported: false pending=3");
  EXPECT_EQ(sides[1], "invoices_booked: false pending=1");
  // The balance is shown for information; the verdict stays null whatever the amount in these
  // tests.
  EXPECT_EQ(sides[3], "private_drawings: null account_balance=-12.50");
  EXPECT_EQ(sides[4], "depreciation: false assets_total=5 assets_missing_depreciation=2");
  EXPECT_EQ(sides[6], "vat_returns_filed: false quarters_filed=3 months_filed=11");
  EXPECT_EQ(sides[8], "periods_closed: false closed=11 total=12");

  // Four quarterly returns are enough without any monthly one.
  ChecklistFigures done{0, 0, 0, 5, 4, 0, 12, 12, Decimal{}};
  sides = automatic_sides(done);
  EXPECT_EQ(sides[4], "depreciation: true assets_total=5 assets_missing_depreciation=0");
  EXPECT_EQ(sides[6], "vat_returns_filed: true quarters_filed=4 months_filed=0");
  EXPECT_EQ(sides[8], "periods_closed: true closed=12 total=12");
  // The reverse also holds: twelve monthly returns are enough without a quarterly one, so the two
  // counts are alternatives and are not added up.
  done.quarters_filed = 0;
  done.months_filed = 12;
  EXPECT_EQ(automatic_sides(done)[6], "vat_returns_filed: true quarters_filed=0 months_filed=12");
}

// A figure whose query failed is unknown: the verdict on it is null, never a success.
TEST(ChecklistSteps, AnUnknownFigureGivesNoVerdict) {
  // Empty braces leave the figures unset, unlike the zeros of the empty books above: pending=0
  // gives true, pending=null gives null.
  const ChecklistFigures unknown{};
  EXPECT_EQ(automatic_sides(unknown), (std::vector<std::string>{
                                          "bank_imported: null pending=null",
                                          "invoices_booked: null pending=null",
                                          "inventory: null null",
                                          "private_drawings: null account_balance=null",
                                          "depreciation: null assets_total=null assets_missing_depreciation=null",
                                          "prepayments: null null",
                                          "vat_returns_filed: null quarters_filed=null months_filed=null",
                                          "annual_report_approved: null null",
                                          "periods_closed: null closed=null total=null",
                                      }));
  // One known figure that settles the verdict on its own still does.
  ChecklistFigures quarters{};
  // Four quarters settle the matter whatever the unknown number of months is.
  quarters.quarters_filed = 4;
  EXPECT_EQ(automatic_sides(quarters)[6], "vat_returns_filed: true quarters_filed=4 months_filed=null");
  ChecklistFigures assets{};
  // The number of assets alone decides nothing, since it is unknown how many of the 2 lack
  // depreciation.
  assets.depreciable_assets = 2;
  EXPECT_EQ(automatic_sides(assets)[4], "depreciation: null assets_total=2 assets_missing_depreciation=null");
}

TEST(ChecklistSteps, StoredDecisionsByKeyAndOnlyCatalogueKeys) {
  std::map<std::string, StoredStep, std::less<>> stored;
  // The two keys differ in their first letter only. The exact one must reach its step, and the
  // other must be dropped without adding a step or touching one.
  stored["inventory"] = {completed(), "Piet"};
  stored["Inventory"] = {not_applicable(), std::nullopt};
  auto steps = checklist_steps(stored, {});
  // The catalogue determines the list: stored rows fill in its steps but never lengthen it.
  ASSERT_EQ(steps.size(), kChecklistSteps.size());
  EXPECT_EQ(steps[2].key, "inventory");
  EXPECT_EQ(steps[2].stored.decision, completed());
  EXPECT_EQ(steps[2].stored.completed_by_name, "Piet");
  for (const auto& step : steps) {
    if (step.key != "inventory") {
      EXPECT_EQ(step.stored.decision, open()) << step.key;
    }
  }
  EXPECT_TRUE(require_checklist_step("periods_closed"));
  // A key must match exactly: other case, a trailing space, an extra letter and an empty text are
  // each refused.
  for (std::string_view key : {"Inventory", "inventory ", "inventoryx", ""}) {
    EXPECT_EQ(require_checklist_step(key).error(), DomainError::validation("error.invalid_step_key")) << key;
  }
}

}  // namespace
}  // namespace mendavor::fiscal
