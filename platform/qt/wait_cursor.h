#pragma once
// The wait cursor: an override cursor with a nesting count.

namespace qtui {

// +1 begins a wait, -1 ends one, 0 shows the cursor the count calls for again.
void WaitCursor(int delta);
// Takes the hourglass away while a modal dialog waits for the user; WaitCursor(0) brings it
// back when a wait is still running.
void SuspendWaitCursor();
int WaitCursorCount();
bool IsWaitCursorShown();

} // namespace qtui
