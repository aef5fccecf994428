// Reversal: the mirrored booking, the refusals (a booking an approval rule holds back among them),
// and one reversal per booking even when two requests race.
#include "bookings/reversal.h"

#include <gtest/gtest.h>

#include <thread>

#include "approvals/approval_decisions.h"
#include "bookings_fixture.h"
#include "core/clock.h"
#include "support/user_rows.h"

namespace mendavor::bookings {
namespace {

class ReversalTest : public BookingsTest {
 protected:
  void SetUp() override {
    BookingsTest::SetUp();
    // A reversal is a booking like any other: what it names must exist.
    ASSERT_TRUE(pool().execute_batch(
        "INSERT INTO journals (company_id, id, description, journal_type) VALUES ('acme', 'MEM', 'Memoriaal', "
        "'Memorial');"
        "INSERT INTO ledger_accounts (company_id, id, description, account_type) VALUES "
        "('acme', '1000', 'Kas', 'Balance'), ('acme', '4000', 'Kosten', 'ProfitLoss');"));
    clock::set_for_testing(clock::TimePoint(std::chrono::sys_days(day("2024-05-15")).time_since_epoch()) +
                           std::chrono::hours(10));
  }
  void TearDown() override { clock::set_for_testing(std::nullopt); }
};

TEST(BuildReversalTest, MirrorsEveryLineIntoToday) {
  Transaction original = booking("2023-11-02", {{"4000", "100.00", D}, {"1000", "100.00", C}}, "INK");
  original.id = 7;
  original.currency = "USD";
  original.exchange_rate = dec("0.9");
  original.lines[0].description = "Huur";
  original.lines[0].relation_id = "R1";
  original.lines[0].invoice_ref = "F-1";
  original.lines[0].doc_ref = "D-1";
  original.lines[0].base_amount = dec("90.00");

  Transaction r = build_reversal(original, std::nullopt, day("2024-05-15"));
  EXPECT_EQ(r.company_id, "acme");
  EXPECT_EQ(r.journal_id, "INK");
  EXPECT_EQ(r.description, "Storno van boeking #7");
  EXPECT_EQ(r.date, day("2024-05-15"));
  EXPECT_EQ(r.currency, "USD");
  EXPECT_EQ(r.exchange_rate, dec("0.9"));
  EXPECT_EQ(r.reverses_id, 7);
  ASSERT_EQ(r.lines.size(), 2u);
  TransactionLine expected = original.lines[0];
  expected.debit_credit = C;
  expected.description = "Storno — Huur";
  expected.effective_date = day("2024-05-15");
  EXPECT_EQ(r.lines[0], expected);
  EXPECT_EQ(r.lines[1].debit_credit, D);
  EXPECT_EQ(r.lines[1].amount.to_string(), "100.00");

  EXPECT_EQ(reversal_description(7, "   "), "Storno van boeking #7");
  EXPECT_EQ(reversal_description(7, "\xC2\xA0"), "Storno van boeking #7");  // no-break space is white space
  EXPECT_EQ(reversal_description(7, " Dubbel "), " Dubbel ");
}

TEST_F(ReversalTest, RefusesAReversalIntoAClosedPeriodAndWritesNothing) {
  auto id = store(booking("2024-01-10", {{"4000", "10", D}, {"1000", "10", C}}));
  ASSERT_TRUE(ledger::ensure_fiscal_periods(pool(), "acme", 2024));
  ASSERT_TRUE(storage().close_fiscal_period("acme", 2024, 5));
  auto reversal = reverse_transaction(storage(), "acme", id, std::nullopt, {});
  ASSERT_FALSE(reversal);
  EXPECT_EQ(reversal.error(), DomainError::period_closed(2024, 5));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(ReversalTest, TwoReversalsOfOneBookingAtOnceStoreOne) {
  for (int round = 0; round < 5; ++round) {
    auto id = store(booking("2024-01-10", {{"4000", "10", D}, {"1000", "10", C}}));
    std::vector<Result<Reversal>> results(4, fail(DomainError::internal("not run")));
    std::vector<std::thread> threads;
    for (auto& result : results) {
      threads.emplace_back([&, id] { result = reverse_transaction(storage(), "acme", id, std::nullopt, {}); });
    }
    for (auto& t : threads) t.join();
    int stored = 0;
    for (const auto& result : results) {
      if (result) {
        ++stored;
      } else {
        EXPECT_EQ(result.error(), DomainError::validation("error.already_reversed"));
      }
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE reverses_id = ?1", {id}), 1);
  }
}

// A storno takes out of the books what its booking put in: a booking held back by a hard rule
// (pending, or rejected and so still held) put nothing in, and reversing it is refused.
TEST_F(ReversalTest, OnlyAPostedBookingIsReversed) {
  ASSERT_TRUE(pool().execute_batch(
      "INSERT INTO groups (company_id, id, name) VALUES ('acme', 'grp-controle', 'Controle');"
      "INSERT INTO approval_rules (id, company_id, name, trigger_json, approver_group_id, mode) VALUES "
      "('r', 'acme', 'Memo', '{\"type\":\"journal\",\"journal_id\":\"MEM\"}', 'grp-controle', 'hard');"));
  mendavor::testing::insert_user_row(pool(), "approver");
  ASSERT_TRUE(pool().execute(
      "INSERT INTO user_groups (company_id, user_id, group_id) VALUES ('acme', 'user-approver', 'grp-controle')"));
  const std::pair<std::optional<approvals::Verdict>, std::int64_t> cases[] = {
      {std::nullopt, 0}, {approvals::Verdict::reject, 0}, {approvals::Verdict::approve, 1}};
  for (const auto& [verdict, stornos] : cases) {
    SCOPED_TRACE(verdict ? (*verdict == approvals::Verdict::approve ? "approved" : "rejected") : "not decided");
    Transaction held = booking("2024-03-05", {{"4000", "100.00", D}, {"1000", "100.00", C}});
    const std::int64_t id = store(held);
    ASSERT_TRUE(approvals::run_approval_rules(pool(), "acme", id, held, {"user-keeper"}));
    ASSERT_EQ(count("SELECT is_posted FROM transactions WHERE id = ?1", {id}), 0);
    if (verdict) {
      auto request = pool().fetch_one("SELECT id FROM approval_requests WHERE transaction_id = ?1", {id});
      ASSERT_TRUE(request);
      ASSERT_TRUE(approvals::decide_approval(
          pool(), "acme", {*request->lenient_text("id"), *verdict, std::nullopt, "user-approver"}, {}));
    }
    const std::int64_t before = count("SELECT COUNT(*) FROM transactions");
    auto reversal = reverse_transaction(storage(), "acme", id, std::nullopt, {});
    if (stornos == 0) {
      ASSERT_FALSE(reversal);
      EXPECT_TRUE(reversal.error().is(DomainError::Kind::Conflict)) << reversal.error().message();
      EXPECT_EQ(reversal.error().key(), "error.booking.not_posted|id=" + std::to_string(id));
    } else {
      EXPECT_TRUE(reversal) << reversal.error().message();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE reverses_id = ?1", {id}), stornos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), before + stornos);
  }
  // No storno of a posted booking stands against one that is not: the posted revenue is nil.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions t WHERE t.is_posted = 1 AND t.reverses_id IS NOT NULL AND "
                  "NOT EXISTS (SELECT 1 FROM transactions o WHERE o.id = t.reverses_id AND o.is_posted = 1)"),
            0);
}

}  // namespace
}  // namespace mendavor::bookings
