/*
 * Turns a nesting count into at most one override cursor, pushed or popped only when the wanted
 * state differs from g_shown.
 */
#include "platform/qt/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace qtui {
namespace {
int g_count = 0;
bool g_shown = false; // our override cursor is on the stack

void Show(bool on) {
    if (on == g_shown)
        return;
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    g_shown = on;
}
} // namespace

void WaitCursor(int delta) {
    g_count += delta;
    // A surplus end is dropped, so the next +1 still shows the cursor.
    if (g_count < 0)
        g_count = 0;
    Show(g_count > 0);
}

void SuspendWaitCursor() {
    Show(false);
}
int WaitCursorCount() {
    return g_count;
}
bool IsWaitCursorShown() {
    return g_shown;
}

} // namespace qtui
