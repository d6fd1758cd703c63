#pragma once
// Input as the user gives it: mouse clicks at a control's place on screen.
#include "platform/qt/dialog.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace desttest {

// Where a user clicks a control: the middle of a push button or list, the middle of the
// box and its label for a radio button or check box (beyond its text the control takes no
// click, however wide it is laid out).
inline QPoint PlaceOf(QWidget* w) {
    const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(w);
        button && (radio || qobject_cast<QCheckBox*>(w))) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        return w->style()
            ->subElementRect(radio ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect,
                             &option, w)
            .center();
    }
    return w->rect().center();
}

// A left click at a control's place.
inline void ClickAt(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, PlaceOf(w));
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
