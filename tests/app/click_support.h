#pragma once
// Input as the user gives it: mouse clicks at a control's place on screen.
#include "platform/qt/dialog.h"

#include <QTest>
#include <gtest/gtest.h>

namespace desttest {

// A left click at the middle of a control.
inline void ClickAt(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}
inline void ClickAt(CDialog& d, int id) {
    ClickAt(d.GetDlgItem(id));
}

} // namespace desttest
