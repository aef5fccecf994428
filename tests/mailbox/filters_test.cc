// The acceptance rule of the mailbox filters and the loading of mode and filters.
#include <gtest/gtest.h>

#include "mailbox/filters.h"
#include "support/log_capture.h"
#include "support/migrated_database.h"

namespace mendavor::mailbox {
namespace {

MailboxFilter filter(std::vector<std::string> sender, std::vector<std::string> subject,
                     RequireAttachment attachment = RequireAttachment::Any) {
  return {std::move(sender), std::move(subject), attachment};
}

TEST(MailboxFilterRuleTest, ModesAndCriteria) {
  const std::vector<MailboxFilter> invoices = {filter({}, {"factuur", "invoice"}, RequireAttachment::No)};
  const std::vector<MailboxFilter> either = {filter({"shop.nl"}, {}), filter({}, {"bon"})};
  const std::vector<MailboxFilter> both = {filter({"shop.nl"}, {"bon"})};
  const std::vector<MailboxFilter> needs_file = {filter({}, {"rekening"}, RequireAttachment::Yes)};
  const std::vector<MailboxFilter> everything = {filter({}, {})};
  struct Case {
    const char* what;
    const std::vector<MailboxFilter>* filters;
    bool whitelist;
    std::string_view sender, subject;
    std::size_t attachments;
    bool taken;
  };
  const std::vector<MailboxFilter> none;
  const Case cases[] = {
      {"permissive, a PDF", &none, false, "a@b.nl", "x", 1, true},
      {"permissive, no file", &none, false, "a@b.nl", "x", 0, false},
      {"whitelist without filters", &none, true, "a@b.nl", "x", 1, false},
      {"subject match without file", &invoices, false, "a@b.nl", "Uw Factuur 123", 0, true},
      {"other subject without file", &invoices, false, "a@b.nl", "Nieuwsbrief", 0, false},
      {"criterion no, but a file: permissive still takes it", &invoices, false, "a@b.nl", "Factuur", 1, true},
      {"criterion no, but a file: whitelist does not", &invoices, true, "a@b.nl", "Factuur", 1, false},
      {"either filter, by sender", &either, true, "kassa@SHOP.nl", "x", 0, true},
      {"either filter, by subject", &either, true, "a@b.nl", "Uw bon", 0, true},
      {"both criteria, one holds", &both, true, "kassa@shop.nl", "x", 0, false},
      {"both criteria hold", &both, true, "kassa@shop.nl", "BON 5", 0, true},
      {"yes without a supported file", &needs_file, true, "a@b.nl", "Rekening", 0, false},
      {"yes with a file", &needs_file, true, "a@b.nl", "Uw Rekening 5", 1, true},
      {"no patterns takes all (whitelist)", &everything, true, "", "", 0, true},
      {"full Unicode lower-casing", &either, true, "a@b.nl", "BON İSTANBUL", 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_passes_filters(*c.filters, c.whitelist, c.sender, c.subject, c.attachments), c.taken) << c.what;
  }
  // Sender pieces in capitals match small letters, and the other way round; a display name
  // never reaches the rule.
  EXPECT_TRUE(message_passes_filters({filter({"FACTUREN@"}, {})}, true, "facturen@shop.nl", "", 0));
  EXPECT_TRUE(message_passes_filters({filter({"Ærø"}, {})}, true, "post@ærø.dk", "", 0));
}

TEST(MailboxFilterRuleTest, SplitPatterns) {
  EXPECT_EQ(split_patterns(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(split_patterns(" , ,\u00a0,"), std::vector<std::string>{});
  EXPECT_EQ(split_patterns("factuur, invoice ,,\u3000nota\u3000"),
            (std::vector<std::string>{"factuur", "invoice", "nota"}));
  EXPECT_EQ(split_patterns("a b"), std::vector<std::string>{"a b"});
}

class LoadFiltersTest : public mendavor::testing::MigratedDatabaseTest {};

TEST_F(LoadFiltersTest, OnlyEnabledFiltersInOrderAndTheExactModeWord) {
  ASSERT_TRUE(pool().execute("INSERT INTO companies (id, name) VALUES ('acme', 'Acme')"));
  ASSERT_TRUE(
      pool().execute("INSERT INTO mailbox_filters (id, company_id, name, enabled, sender_pattern, subject_pattern, "
                     "require_attachment, sort_order) VALUES "
                     "(1, 'acme', 'b', 1, NULL, 'second', 'yes', 5), (2, 'acme', 'a', 1, 'first', NULL, 'no', -1), "
                     "(3, 'acme', 'off', 0, 'x', 'x', 'any', 0), (4, 'acme', 'c', 2, ' , ', NULL, 'any', 5), "
                     "(5, 'default', 'other company', 1, 'x', NULL, 'any', 0)"));
  auto loaded = load_mailbox_filters(pool(), "acme");
  EXPECT_FALSE(loaded.whitelist);        // acme has no row of its own: company default's, else permissive
  ASSERT_EQ(loaded.filters.size(), 2u);  // enabled = 2 is not "1"
  EXPECT_EQ(loaded.filters[0].sender_patterns, std::vector<std::string>{"first"});
  EXPECT_EQ(loaded.filters[0].require_attachment, RequireAttachment::No);
  EXPECT_EQ(loaded.filters[1].subject_patterns, std::vector<std::string>{"second"});
  EXPECT_EQ(loaded.filters[1].require_attachment, RequireAttachment::Yes);

  for (auto [mode, whitelist] :
       {std::pair{"whitelist", true}, {"Whitelist", false}, {" whitelist", false}, {"", false}}) {
    ASSERT_TRUE(pool().execute(
        "INSERT OR REPLACE INTO settings (company_id, key, value) VALUES ('acme', 'mailbox_filter_mode', ?1)", {mode}));
    EXPECT_EQ(load_mailbox_filters(pool(), "acme").whitelist, whitelist) << mode;
  }

  mendavor::testing::LogCapture log;
  ASSERT_TRUE(pool().execute("ALTER TABLE mailbox_filters RENAME TO mailbox_filters_gone"));
  auto failed = load_mailbox_filters(pool(), "acme");
  EXPECT_TRUE(failed.filters.empty());
  EXPECT_TRUE(log.contains(log::Level::warn, "load_mailbox_filter: "));
}

}  // namespace
}  // namespace mendavor::mailbox
