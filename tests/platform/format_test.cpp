/*
 * Pins down how message texts are built and cut to fit their buffers, and how tick values compare
 * when the counter wraps.
 */
#include "platform/format.h"
#include "platform/tick.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, FieldsOfTheMessagesIntoABoundedBuffer) {
    char buf[64];
    platform::FormatInto(buf, "Installing '%s' will require %lu%c.", "Chess", 12ul, 'k');
    EXPECT_STREQ(buf, "Installing 'Chess' will require 12k.");
    char small[8];
    // Eight bytes hold seven characters and the terminator; the result is the length stored, not
    // the ten characters asked for.
    EXPECT_EQ(platform::FormatInto(small, "%s", "0123456789"), 7u);
    EXPECT_STREQ(small, "0123456");
}

TEST(Format, PlaceholdersAreReplacedEverywhere) {
    EXPECT_EQ(platform::FormatPlaceholders("a %1 b %2 c %1", "X", "Y"), "a X b Y c X");
    EXPECT_EQ(platform::FormatPlaceholders("%1 only", "X", nullptr), "X only");
    // A null text leaves its placeholder standing, unlike an empty one.
    EXPECT_EQ(platform::FormatPlaceholders("keep %2", "X", nullptr), "keep %2");
    EXPECT_EQ(platform::FormatPlaceholders("100%", "X", "Y"), "100%");
}

TEST(Format, AQuotedNameWithNoNameIsLeftOut) {
    const struct {
        const char* pattern;
        const char* text1;
        const char* shown;
    } cases[] = {
        {"Specified Path '%1' does not exist.", "C:\\GAMES", "Specified Path 'C:\\GAMES' does not exist."},
        {"Specified Path '%1' does not exist.", "", "Specified Path does not exist."},
        {"'%1' is gone.", "", "is gone."},
        {"error (#%1)", "", "error (#)"}, // not quoted: as it stands
        {"keep '%1", "", "keep '"},
    };
    // When an empty text stands between quotes, the quotes go together with one neighbouring
    // blank, so no double blank remains. Without the closing quote nothing but the placeholder is
    // dropped.
    for (const auto& c : cases)
        EXPECT_EQ(platform::FormatPlaceholders(c.pattern, c.text1, nullptr), c.shown) << c.pattern;
}

TEST(Format, CopyBoundedReportsACut) {
    char buf[4];
    EXPECT_TRUE(platform::CopyBounded(buf, "abc"));
    EXPECT_FALSE(platform::CopyBounded(buf, "abcd"));
    EXPECT_STREQ(buf, "abc");
}

TEST(Tick, DeadlinesHoldAcrossTheWrap) {
    // Across the wrap the second value is 0x110 ticks ahead, though it is the smaller number.
    // Equal ticks count as before.
    EXPECT_TRUE(platform::TickBefore(0xFFFFFF00u, 0x00000010u));
    EXPECT_FALSE(platform::TickBefore(0x00000011u, 0x00000010u));
    EXPECT_TRUE(platform::TickBefore(5u, 5u));
    platform::SetTickOffsetForTest(0xFFFFFFFFu - platform::GetTickCount());
    uint32_t now = platform::GetTickCount();
    EXPECT_GE(now, 0xFFFFFF00u);
    platform::SetTickOffsetForTest(0);
}

} // namespace
