// The books stay right whatever sequence of API calls a bookkeeper makes: a seeded property over
// random creates, bookings, reversals, deletes and imports (books_property_fixture.h tells the
// steps, the invariants and the environment variables of a longer run).
#include <fmt/format.h>

#include <cstdlib>

#include "api/rate_limiter.h"
#include "books_property_fixture.h"

namespace mendavor::api::testing {
namespace {

constexpr int kDefaultSteps = 40;
const std::vector<std::uint64_t> kDefaultSeeds = {1, 2, 3};

std::optional<std::uint64_t> environment_number(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::strtoull(text, nullptr, 10);
}

std::vector<std::uint64_t> property_seeds() {
  if (auto seed = environment_number("MENDAVOR_PROPERTY_SEED")) return {*seed};
  if (auto count = environment_number("MENDAVOR_PROPERTY_SEEDS")) {
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t seed = 1; seed <= *count; ++seed) seeds.push_back(seed);
    return seeds;
  }
  return kDefaultSeeds;
}

int property_steps() {
  return static_cast<int>(environment_number("MENDAVOR_PROPERTY_STEPS").value_or(kDefaultSteps));
}

bool keep_going() {
  return environment_number("MENDAVOR_PROPERTY_KEEP_GOING").value_or(0) != 0;
}

bool figures_checked() {
  return environment_number("MENDAVOR_PROPERTY_FIGURES").value_or(1) != 0;
}

std::string_view expect_name(Expect expect) {
  switch (expect) {
    case Expect::Sound: return "sound";
    case Expect::Refused: return "must be refused";
    case Expect::Either: return "either";
  }
  return "?";
}

std::string step_line(std::size_t index, const StepRecord& step) {
  std::string body = step.call.content_type.starts_with("multipart") ? "(file)" : step.call.body;
  std::string answer = step.answer.size() > 300 ? step.answer.substr(0, 300) + "..." : step.answer;
  return fmt::format("  {:>3}. {} [{}: {}] {} {} {} -> {} {}\n", index + 1, step.call.kind,
                     expect_name(step.call.expect), step.call.why, step.call.method, step.call.target, body,
                     step.status, answer);
}

}  // namespace

void BooksProperty::SetUp() {
  ApiTest::SetUp();
  // Every step checks the books through the integrity route, and sequences import and export
  // audit files: routes that allow 20 calls in 5 minutes.
  state_.operation_limiter = std::make_shared<RateLimiter>(1'000'000, 5);
  build_router();
  root_ = session_header(add_session(add_user("root", {{"default", "Admin"}})));
}

void BooksProperty::run_sequence(std::uint64_t seed, int steps) {
  seed_ = seed;
  calendar_ = model::FiscalCalendar(seed % 2 == 0 ? 4 : 1);
  figures_ = figures_checked();
  Dice dice(seed);
  open_company();
  if (HasFatalFailure()) return;

  // Without MENDAVOR_PROPERTY_KEEP_GOING the sequence stops at the first broken invariant and the
  // failure lists every step so far; with it, each failure names its step and the whole list
  // follows at the end.
  const bool going_on = keep_going();
  bool failed = false;
  std::set<std::string> broken;  // the states of the books broken after the previous step
  const auto report = [&](std::string_view when, const std::vector<Violation>& violations) {
    std::set<std::string> now;
    std::string text;
    for (const Violation& violation : violations) {
      // What a request did is told every time; a state of the books only when it newly breaks.
      if (!violation.per_request) now.insert(violation.invariant);
      if (!broken.contains(violation.invariant))
        text += fmt::format("  [{}] {}\n", violation.invariant, violation.detail);
    }
    broken = now;
    if (text.empty()) return false;
    failed = true;
    std::string list;
    for (std::size_t i = going_on && !steps_.empty() ? steps_.size() - 1 : 0; i < steps_.size(); ++i) {
      list += step_line(i, steps_[i]);
    }
    ADD_FAILURE() << fmt::format(
        "Books property, seed {} (the year starts in month {}), {}:\n{}Replay: MENDAVOR_PROPERTY_SEED={} "
        "MENDAVOR_PROPERTY_STEPS={} build/tests/api_tests --gtest_filter='*BooksProperty*'\n{}:\n{}",
        seed, calendar_.start_month(), when, text, seed, steps, going_on ? "Step" : "Steps", list);
    return true;
  };

  for (int i = 0; i < steps; ++i) {
    auto planned = plan_step(dice, i + 1 == steps);
    ASSERT_TRUE(planned) << "seed " << seed << ": no step could be planned at step " << i + 1;
    const Fingerprint before = fingerprint();
    ids_before_step_.clear();
    for (const BookingRow& booking : bookings()) ids_before_step_.insert(booking.id);
    steps_.push_back(send(*planned));
    const auto violations = check_after(steps_.back(), before);
    note_step(steps_.back());
    if (report(fmt::format("after step {} ({})", i + 1, planned->kind), violations) && !going_on) return;
  }
  broken.clear();
  report("at the end, the audit files", check_audit_files());
  if (failed && going_on) {
    std::string list;
    for (std::size_t i = 0; i < steps_.size(); ++i) list += step_line(i, steps_[i]);
    ADD_FAILURE() << fmt::format("Books property, seed {}, the steps:\n{}", seed, list);
  }
}

TEST_P(BooksProperty, BooksStayRightThroughRandomSequences) {
  run_sequence(GetParam(), property_steps());
}

INSTANTIATE_TEST_SUITE_P(Seeds, BooksProperty, ::testing::ValuesIn(property_seeds()),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                           return fmt::format("seed_{}", info.param);
                         });

}  // namespace mendavor::api::testing
