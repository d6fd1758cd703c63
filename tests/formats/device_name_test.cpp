/*
 * Pins down which file names and device paths the name checks accept and which fault each refused
 * one gets. Two tables drive the single-name check and the path check, which also hands back the
 * component at fault; a last test asks for a reason text for each fault.
 */
#include "formats/device_name.h"

#include <gtest/gtest.h>

#include <string>

using formats::CheckDeviceName;
using formats::CheckDevicePath;
using formats::NameFault;

namespace {

struct NameCase {
    const char* name;
    NameFault fault;
};

TEST(DeviceName, EachCharacterTheCableOrTheListingGivesMeaning) {
    // In "a b!" the space comes before the '!', yet commandEnd is expected, so a check that
    // returned the first fault met from the left would fail here.
    const NameCase cases[] = {
        {"README.TXT", NameFault::none},
        {"a#$%&'()-@^_`{}~.x", NameFault::none},
        {"caf\xc3\xa9.txt", NameFault::none}, // a letter beyond ASCII
        {"", NameFault::empty},
        {"A!X", NameFault::commandEnd},
        {"README!.TXT", NameFault::commandEnd},
        {"a\x1b" "RFb:x", NameFault::control},
        {"tab\there", NameFault::control},
        {"del\x7f", NameFault::control},
        {"OPENING BOOK", NameFault::splitsListing},
        {"a;b", NameFault::splitsListing},
        {"a\\b", NameFault::reserved},
        {"a/b", NameFault::reserved},
        {"c:", NameFault::reserved},
        {"*.txt", NameFault::reserved},
        {"what?", NameFault::reserved},
        {"\"q\"", NameFault::reserved},
        {"a<b>c|d", NameFault::reserved},
        // What would change the command outranks what would only be stored badly.
        {"a b!", NameFault::commandEnd},
        {"a*\x1b", NameFault::control},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(CheckDeviceName(c.name), c.fault) << '"' << c.name << '"';
}

TEST(DeviceName, PathsAreJudgedComponentByComponent) {
    // bad is the component expected back, without drive or neighbours; it is not compared when
    // fault is none.
    struct PathCase {
        const char* path;
        NameFault fault;
        const char* bad;
    };
    // A colon passes only in the drive prefix: "b:" is fine, "x:y" is reserved. A backslash may
    // end the root "b:\", but after "games" it leaves an empty component.
    const PathCase cases[] = {
        {"b:\\games\\chess.exe", NameFault::none, ""},
        {"GAMES\\CHESS.EXE", NameFault::none, ""},
        {"b:", NameFault::none, ""},
        {"b:\\", NameFault::none, ""},
        {"c:/docs/a.txt", NameFault::none, ""},
        {"b:\\games\\a!x", NameFault::commandEnd, "a!x"},
        {"GAMES\\OPENING BOOK", NameFault::splitsListing, "OPENING BOOK"},
        {"b:\\a!b\\c", NameFault::commandEnd, "a!b"},
        {"b:\\games\\\\x", NameFault::empty, ""},
        {"b:\\games\\", NameFault::empty, ""},
        {"b:\\x:y", NameFault::reserved, "x:y"},
        {"b:\\ok\\a\x1bXF", NameFault::control, "a\x1bXF"},
    };
    for (const PathCase& c : cases) {
        // Set afresh for each path, so a result left from the previous case cannot pass; an
        // accepted path must leave it unwritten.
        std::string bad = "untouched";
        EXPECT_EQ(CheckDevicePath(c.path, &bad), c.fault) << c.path;
        if (c.fault != NameFault::none)
            EXPECT_EQ(bad, c.bad) << c.path;
        else
            EXPECT_EQ(bad, "untouched") << c.path;
    }
}

TEST(DeviceName, EveryFaultHasAReason) {
    // A new fault has to be added to this list by hand.
    for (NameFault f : {NameFault::empty, NameFault::control, NameFault::commandEnd,
                        NameFault::splitsListing, NameFault::reserved})
        EXPECT_STRNE(formats::NameFaultReason(f), "");
}

} // namespace
