/*
 * Checks how a path asked for from outside reaches a page that may not be ready. Until the page
 * calls take(), request() returns nothing and keeps the latest path; afterwards request() hands
 * the path straight back for pushing. page_restarting() returns to waiting, and failed() says yes
 * once for a path handed out either way.
 */
#include "shell/common/outside_opens.h"

#include <gtest/gtest.h>

using namespace quiren;

namespace {

using Opt = std::optional<std::string>;

TEST(OutsideOpens, WaitsForThePageThenPushes) {
  OutsideOpens opens;
  EXPECT_EQ(opens.request("/a.md"), std::nullopt);  // the page is not there yet
  EXPECT_EQ(opens.take(), Opt("/a.md"));
  EXPECT_EQ(opens.take(), std::nullopt);            // taken once
  EXPECT_EQ(opens.request("/b.md"), Opt("/b.md"));  // the page is listening now
}

TEST(OutsideOpens, TheLastRequestBeforeThePageAsksWins) {
  OutsideOpens opens;
  opens.request("/a.md");
  opens.request("/b.md");
  EXPECT_EQ(opens.take(), Opt("/b.md"));
}

TEST(OutsideOpens, NothingAskedGivesTheUsualStart) {
  OutsideOpens opens;
  EXPECT_EQ(opens.take(), std::nullopt);
  EXPECT_EQ(opens.request("/a.md"), Opt("/a.md"));
}

TEST(OutsideOpens, AReloadingPageHoldsRequestsUntilItAsksAgain) {
  OutsideOpens opens;
  // Even an empty take() marks the page as listening, which gives the restart below something to
  // undo.
  opens.take();
  opens.page_restarting();
  EXPECT_EQ(opens.request("/c.md"), std::nullopt);
  EXPECT_EQ(opens.take(), Opt("/c.md"));
}

TEST(OutsideOpens, OnlyHandedOutPathsAreReportedAndEachOnce) {
  OutsideOpens opens;
  opens.request("/a.md");
  EXPECT_FALSE(opens.failed("/a.md"));  // still waiting: the page never had it
  opens.take();
  EXPECT_FALSE(opens.failed("/linked-from-a-document.md"));
  EXPECT_TRUE(opens.failed("/a.md"));
  EXPECT_FALSE(opens.failed("/a.md"));
  opens.request("/b.md");
  EXPECT_TRUE(opens.failed("/b.md"));
}

}  // namespace
