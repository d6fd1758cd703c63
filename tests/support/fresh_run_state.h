#pragma once
// The run as the program starts it: no pump running, held or cancelled, no window on top, the
// default settings file, nothing in the error record, and none of the application's objects
// (the four long-lived ones and the language module). A fixture derived from FreshRunTest has
// this before and after each test; a fixture with a set-up of its own calls its SetUp first
// and its TearDown where the application's objects must go.
#include <gtest/gtest.h>

namespace test_support {

// Puts the start values back now, deleting what the application holds.
void ResetRunState();

class FreshRunTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetRunState(); }
    void TearDown() override { ResetRunState(); }
};

} // namespace test_support
