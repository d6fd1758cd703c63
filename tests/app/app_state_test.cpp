/*
 * Drives theApp's message pump, hold count and cancel state, with the pumpEvents and waitCursor
 * hooks replaced by counters. PumpMessages reaches the first hook, which also records m_bInPump as
 * seen from inside the pass; RequestCancel and ProcessMessageFilter reach the second, whose deltas
 * are summed. The hooks capture the fixture, so TearDown removes them before the base class cleans
 * up. The last test needs no fixture and checks the registered message numbers.
 */
#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "platform/ui_hooks.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

namespace {

class AppStateTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        ui::hooks().pumpEvents = [this] {
            ++pumps;
            inPumpSeen = theApp.m_bInPump;
        };
        ui::hooks().waitCursor = [this](int d) { cursor += d; };
    }
    void TearDown() override {
        ui::hooks().pumpEvents = nullptr;
        ui::hooks().waitCursor = nullptr;
        FreshRunTest::TearDown();
    }
    int pumps = 0;
    int cursor = 0;
    int16_t inPumpSeen = 0;
};

TEST_F(AppStateTest, PumpRunsOnePassMarkedAsInPump) {
    theApp.PumpMessages();
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(inPumpSeen, 1);
    EXPECT_EQ(theApp.m_bInPump, 0);
}

// Each guard is lifted before the next is raised, so a count of 0 shows that every one of the four
// stops the pump by itself.
TEST_F(AppStateTest, EachGuardStopsThePump) {
    theApp.m_nHold = 1;
    theApp.PumpMessages();
    theApp.m_nHold = 0;
    theApp.m_bInPump = 1;
    theApp.PumpMessages();
    theApp.m_bInPump = 0;
    g_error.Set(ErrCode(70, 55));
    theApp.PumpMessages();
    g_error.Clear();
    theApp.m_bCancel = 1;
    theApp.PumpMessages();
    EXPECT_EQ(pumps, 0);
}

TEST_F(AppStateTest, HoldCountsAndNeverGoesBelowZero) {
    theApp.HoldPump(true);
    theApp.HoldPump(true);
    theApp.HoldPump(false);
    EXPECT_EQ(theApp.m_nHold, 1);
    theApp.HoldPump(false);
    theApp.HoldPump(false);
    EXPECT_EQ(theApp.m_nHold, 0);
}

TEST_F(AppStateTest, CancelBeginsTheWaitCursorOnceAndAModalLoopResetsIt) {
    theApp.RequestCancel();
    theApp.RequestCancel();
    EXPECT_TRUE(theApp.IsCancelRequested());
    // The hook adds its argument: 1 after two requests means the second added nothing, and 0 below
    // means the reset gave back that one step.
    EXPECT_EQ(cursor, 1);
    theApp.m_nHold = 2;
    // Inside the pump nothing is reset.
    theApp.m_bInPump = 1;
    theApp.ProcessMessageFilter();
    EXPECT_TRUE(theApp.IsCancelRequested());
    theApp.m_bInPump = 0;
    // An ordinary modal loop clears the request and the hold.
    theApp.ProcessMessageFilter();
    EXPECT_FALSE(theApp.IsCancelRequested());
    EXPECT_EQ(theApp.m_nHold, 0);
    EXPECT_EQ(cursor, 0);
}

TEST(AppMessages, ThreeDistinctNumbersStableAcrossRegistrations) {
    RegisterAppMessages();
    unsigned a = g_msgInstalling, b = g_msgConnecting, c = g_msgUpdateStatus;
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    RegisterAppMessages();
    EXPECT_EQ(a, g_msgInstalling);
    EXPECT_EQ(c, g_msgUpdateStatus);
}

} // namespace
