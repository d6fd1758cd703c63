#pragma once
// Input as the user gives it: mouse clicks at a control's place on screen.
#include "platform/qt/dialog.h"

#include <QListWidget>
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

// A double click on an item of a list, inside the item's rectangle: the window system gives
// the first click as a press and a release, the second as a double click.
inline void DoubleClickItem(QListWidget* list, QListWidgetItem* item) {
    ASSERT_NE(list, nullptr);
    ASSERT_NE(item, nullptr);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace desttest
