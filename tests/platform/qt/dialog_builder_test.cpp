// The dialog builder: controls from a template in dialog units, found by id, with the old
// keyboard and command behaviour.
#include "tests/platform/qt/qt_test_support.h"

#include "app/installer_app.h"
#include "platform/ui_hooks.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <vector>

using namespace qttest;
using K = res::ControlKind;

namespace {

// The builder template goes under this id. The frame test stores its variants under kTest + 1, so
// the two never overwrite each other.
constexpr uint16_t kTest = 900;

// Keeps what the dialog is told in arrival order, so a test can compare whole sequences and not
// just final states.
class CRecordingDlg : public CDialog {
  public:
    explicit CRecordingDlg(uint16_t id = kTest) : CDialog(id) {}
    std::vector<int> commands;
    std::vector<std::pair<int, int>> notes;

  protected:
    // The id is noted before the base class acts on it, and the base result is passed on, so the
    // normal handling of a command still takes place.
    bool OnCommand(int id) override {
        commands.push_back(id);
        return CDialog::OnCommand(id);
    }
    void OnNotify(int id, int code) override { notes.emplace_back(id, code); }
};

// Records the list's selection as the dialog reads it when told of a change.
class CSelectionDlg : public CDialog {
  public:
    // The selection is read inside the notification itself. Reading it after the event had
    // finished would hide a notification that came before the selection had changed.
    CSelectionDlg() : CDialog(kTest) {}
    std::vector<int> seen;

  protected:
    void OnNotify(int id, int code) override {
        if (id == 11 && code == nfSelChange)
            seen.push_back(Item<CListBox>(11)->GetCurSel());
    }
};

// Encodes a one-colour picture in memory, in the form the resource set takes. The buffer writes
// through to `bytes` and has to be open for writing before the image is saved into it.
std::vector<uint8_t> Png(QColor color, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class DialogBuilder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order of the entries matters as well as their positions. csGroup on 20 and on 22
        // starts a new radio group, giving 20 with 21 and 22 with 23. Label 10 comes before static
        // 14 and list 11, so its mnemonic has to find the list beyond another static.
        set.AddDialog(Dlg(
            kTest, "Builder", "MS Sans Serif", 8, 200, 120,
            {Ctl(K::LeftText, 10, "&Name:", 4, 4, 40, 8, 0),
             Ctl(K::LeftText, 14, "", 44, 4, 40, 8, 0), // passed over by the mnemonic
             Ctl(K::ListBox, 11, "", 4, 14, 80, 40, res::csTabStop | res::csSorted | res::csNotify),
             Ctl(K::CenterText, 12, "centred", 90, 4, 50, 8, 0),
             Ctl(K::RightText, 13, "right", 140, 4, 50, 8, 0),
             Ctl(K::AutoRadioButton, 20, "&One", 90, 20, 40, 10, res::csGroup | res::csTabStop),
             Ctl(K::AutoRadioButton, 21, "&Two", 90, 30, 40, 10, 0),
             Ctl(K::AutoRadioButton, 22, "&Three", 140, 20, 40, 10, res::csGroup | res::csTabStop),
             Ctl(K::AutoRadioButton, 23, "&Four", 140, 30, 40, 10, 0),
             Ctl(K::GroupBox, 30, "Group", 88, 14, 108, 30, res::csGroup),
             Ctl(K::ComboBox, 31, "", 4, 60, 80, 50, res::csTabStop | res::csGroup),
             Ctl(K::Edit, 32, "line 1\r\nline 2", 90, 50, 100, 24,
                 res::csMultiLine | res::csReadOnly),
             Ctl(K::OwnerDrawButton, 33, "PIC", 4, 80, 20, 10, res::csTabStop),
             Ctl(K::Icon, 34, "2", 30, 80, 0, 0, 0),
             Ctl(K::DefPushButton, 1, "OK", 90, 100, 40, 14),
             Ctl(K::PushButton, 2, "Cancel", 140, 100, 40, 14),
             Ctl(K::PushButton, 40, "&Other", 40, 100, 40, 14),
             Ctl(K::PushButton, 41, "Hidden", 4, 100, 30, 14, res::csHidden | res::csTabStop)}));
        // Button 33 has the text PIC, and its pictures are that name with U for up, D for down and
        // X for disabled. There is deliberately no picture for the focused state. Icon 34 has the
        // text 2 and finds its picture as #2.
        set.SetPicture("PICU", Png(Qt::red, {20, 10}));
        set.SetPicture("PICD", Png(Qt::green, {20, 10}));
        set.SetPicture("PICX", Png(Qt::blue, {20, 10}));
        set.SetPicture("#2", Png(Qt::yellow, {32, 32}));
    }
    // `set` is declared before `scope`, so it is built first and destroyed last. The resource
    // pointers are therefore put back while the set still exists. SetUp fills the set after it has
    // been installed, which works because `scope` holds only its address.
    TemplateSet set;
    ScopedResources scope{&set};
};

// Delivers a key press straight to the widget and returns once it has been handled. No release
// follows, so this suits only behaviour that acts on the press.
void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

TEST_F(DialogBuilder, PlacesEveryControlInDialogUnits) {
    CRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    int w = 0, h = 0;
    // The base units come from the font the template names, so the expected sizes are computed
    // here and not written as pixels. With units of 8 by 16, the 200 by 120 template would give a
    // client area of 400 by 240.
    DialogBaseUnits(TemplateFont(dlg.Template()), w, h);
    EXPECT_EQ(dlg.BaseUnitX(), w);
    EXPECT_EQ(dlg.BaseUnitY(), h);
    EXPECT_EQ(dlg.size(), QSize(200 * w / 4, 120 * h / 8));
    EXPECT_EQ(dlg.windowTitle(), "Builder");
    for (const res::ControlTemplate& c : dlg.Template().controls) {
        QWidget* control = dlg.GetDlgItem(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        // These two are checked for existence only. The icon's entry gives its size as 0 by 0, so
        // the template rectangle cannot describe the picture shown.
        if (c.kind == K::Icon || c.kind == K::ComboBox)
            continue;
        // Each value is multiplied first and then divided, dropping the fraction. With a
        // horizontal unit of 7, x = 90 gives 630 / 4 = 157 and cx = 50 gives 350 / 4 = 87.
        // Position and width are rounded separately, so deriving the width from a converted right
        // edge could differ by a pixel.
        EXPECT_EQ(control->geometry(), QRect(c.x * w / 4, c.y * h / 8, c.cx * w / 4, c.cy * h / 8))
            << c.id;
    }
    EXPECT_EQ(dlg.GetDlgItem(999), nullptr);
}

TEST_F(DialogBuilder, MakesTheKindOfControlEachEntryNames) {
    CRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.Item<QLabel>(10)->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(dlg.Item<QLabel>(12)->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(dlg.Item<QLabel>(13)->alignment() & Qt::AlignRight);
    // Static 14 lies between the label and the list in the template, so simply taking the next
    // entry would give the wrong buddy.
    EXPECT_EQ(dlg.Item<QLabel>(10)->buddy(), dlg.GetDlgItem(11)); // & hands focus on
    ASSERT_NE(dlg.Item<CListBox>(11), nullptr);
    ASSERT_NE(dlg.Item<QRadioButton>(20), nullptr);
    ASSERT_NE(dlg.Item<QGroupBox>(30), nullptr);
    ASSERT_NE(dlg.Item<CComboBox>(31), nullptr);
    ASSERT_NE(dlg.Item<QPlainTextEdit>(32), nullptr);
    EXPECT_TRUE(dlg.Item<QPlainTextEdit>(32)->isReadOnly());
    // The template separates the lines with CR LF, while the text read back has a single newline.
    EXPECT_EQ(dlg.GetDlgItemText(32), "line 1\nline 2");
    ASSERT_NE(dlg.Item<CBitmapButton>(33), nullptr);
    EXPECT_FALSE(dlg.Item<QLabel>(34)->pixmap().isNull());
    EXPECT_TRUE(dlg.Item<QPushButton>(1)->isDefault());
    EXPECT_FALSE(dlg.Item<QPushButton>(2)->isDefault());
    EXPECT_TRUE(dlg.GetDlgItem(41)->isHidden());
    // The ampersand that marks the mnemonic stays in the text read back.
    EXPECT_EQ(dlg.GetDlgItemText(40), "&Other");
}

TEST_F(DialogBuilder, RadioButtonsAreExclusiveWithinTheirGroupOnly) {
    CRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // One button is chosen in each group first, so that the next click can show both effects: 20
    // is cleared, and 22 in the other group keeps its mark.
    dlg.Item<QRadioButton>(20)->click();
    dlg.Item<QRadioButton>(22)->click();
    EXPECT_TRUE(dlg.IsDlgButtonChecked(20));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(22));
    dlg.Item<QRadioButton>(21)->click();
    EXPECT_FALSE(dlg.IsDlgButtonChecked(20));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(21));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(22));
    // Three clicks give three commands. Button 20 losing its mark when 21 is clicked adds none.
    EXPECT_EQ(dlg.commands, (std::vector<int>{20, 22, 21}));
}

TEST_F(DialogBuilder, SortedListBoxIgnoresCaseAndNotifiesOnlyForTheUser) {
    CRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CListBox* list = dlg.Item<CListBox>(11);
    int data = 7;
    // The strings go in unsorted. Apple and apple compare equal without case and keep the order in
    // which they were added, so they end up at 0 and 1.
    for (const char* s : {"pear", "Apple", "banana", "apple"})
        list->AddString(s);
    EXPECT_EQ(list->GetText(0), "Apple");
    EXPECT_EQ(list->GetText(1), "apple");
    EXPECT_EQ(list->GetText(2), "banana");
    EXPECT_EQ(list->GetText(3), "pear");
    // Index 2 is a position in the sorted list, so the pointer is attached to banana. Only the
    // address of `data` matters, not its value.
    list->SetItemDataPtr(2, &data);
    EXPECT_EQ(list->GetItemDataPtr(2), &data);
    EXPECT_EQ(list->GetCurSel(), -1);
    list->SetCurSel(3);
    EXPECT_EQ(list->GetCurSel(), 3); // as the program set it, and without a notification
    EXPECT_TRUE(dlg.notes.empty());

    CComboBox* combo = dlg.Item<CComboBox>(31);
    combo->AddString("B:");
    combo->AddString("C:");
    // The index counts from zero, so 1 picks the second string, C:.
    combo->SetCurSel(1);
    EXPECT_EQ(combo->GetLBText(combo->GetCurSel()), "C:");
}

// Every way the user changes a list's selection tells the dialog, and the dialog then reads
// the new selection (a click used to notify while the row was current but not yet selected).
TEST_F(DialogBuilder, AListTellsItsDialogOfEachSelectionTheUserMakes) {
    struct Case {
        const char* what;
        int before;     // selection set by the program first (-1: none)
        bool focused;   // the list has the focus already
        int clickRow;   // row clicked, or -1 for a key
        int key;        // key pressed when no row is clicked
        int expected;   // the selection the dialog reads when told
    } cases[] = {
        {"click on another title", 0, true, 2, 0, 2},
        {"click on another title, list not focused", -1, false, 1, 0, 1},
        {"click on the selected title", 1, true, 1, 0, 1},
        {"Down arrow", 1, true, -1, Qt::Key_Down, 2},
        {"End", 0, true, -1, Qt::Key_End, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case keeps the selection, focus and notes of one case out of the
        // next.
        CSelectionDlg dlg;
        ASSERT_TRUE(dlg.Create());
        CListBox* list = dlg.Item<CListBox>(11);
        for (const char* s : {"Atlas", "Chess", "Notes", "Writer"})
            list->AddString(s);
        QPushButton* other = dlg.Item<QPushButton>(40);
        dlg.show();
        // Qt gives keyboard focus only within the active window, so the dialog is activated before
        // the list or the other button is focused.
        QApplication::setActiveWindow(&dlg);
        (c.focused ? static_cast<QWidget*>(list) : other)->setFocus(Qt::OtherFocusReason);
        list->SetCurSel(c.before);
        // Whatever focusing and the program's own selection may have recorded is dropped here, so
        // `seen` holds only what the click or key below causes.
        dlg.seen.clear();
        if (c.clickRow >= 0) {
            // visualItemRect gives viewport coordinates, which is why the click goes to the list's
            // viewport and not to the list. An empty rectangle would mean that the row is not laid
            // out, and its centre would be no place to click.
            const QRect r = list->visualItemRect(list->item(c.clickRow));
            ASSERT_FALSE(r.isEmpty());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        } else {
            QTest::keyClick(list, static_cast<Qt::Key>(c.key));
        }
        // One action may notify more than once. The last reading must be the final selection, and
        // no reading on the way may be -1. With row 1 selected, Down must end at 2, and with four
        // titles End must end at 3.
        ASSERT_FALSE(dlg.seen.empty());
        EXPECT_EQ(dlg.seen.back(), c.expected);
        for (int sel : dlg.seen)
            EXPECT_NE(sel, -1) << "told of a change while nothing was selected";
        EXPECT_EQ(list->GetCurSel(), c.expected);
        dlg.hide();
    }
}

TEST_F(DialogBuilder, EnterEscAndF1SendTheirCommands) {
    struct Case {
        int key;
        int focus; // control with the focus, 0: none chosen
        int command;
    } cases[] = {
        {Qt::Key_Return, 11, 1},        // the default button
        {Qt::Key_Enter, 40, 40},        // a focused push button takes Enter itself
        {Qt::Key_Escape, 11, 2},        // IDCANCEL
        {Qt::Key_F1, 11, kHelpCommand}, // the help command
    };
    for (const Case& c : cases) {
        CRecordingDlg dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.GetDlgItem(c.focus)->setFocus();
        // The key goes to the widget that really has the focus, as it would for a user. If the
        // platform gave none the focus, the dialog gets the key directly.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dlg;
        Key(target, c.key);
        ASSERT_FALSE(dlg.commands.empty()) << c.key;
        // With the list focused, Enter reaches default button 1. With button 40 focused, the same
        // action must give 40 instead.
        EXPECT_EQ(dlg.commands.back(), c.command) << c.key;
        dlg.hide();
    }
}

TEST_F(DialogBuilder, PictureButtonDrawsThePictureOfItsState) {
    CRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CBitmapButton* button = dlg.Item<CBitmapButton>(33);
    ASSERT_TRUE(button->HasPictures());
    // Each picture is a single colour, so one pixel is enough to tell which is in use. The lambda
    // asks the button again at every call, so it follows the state changes below.
    auto colour = [&] { return button->CurrentPicture().toImage().pixelColor(1, 1); };
    EXPECT_EQ(colour(), QColor(Qt::red));
    button->setDown(true);
    EXPECT_EQ(colour(), QColor(Qt::green));
    // The button is released before it is disabled, so that blue can come only from the disabled
    // state.
    button->setDown(false);
    button->setEnabled(false);
    EXPECT_EQ(colour(), QColor(Qt::blue));
    // A disabled widget cannot take the focus, so the button is enabled again before the focus
    // check.
    button->setEnabled(true);
    // No focused picture: the up picture stands in.
    dlg.show();
    button->setFocus();
    EXPECT_EQ(colour(), QColor(Qt::red));
    dlg.hide();
    // The template gives this button 20 by 10 dialog units, which the builder scales to pixels.
    // After this call the size is that of the picture, 20 by 10 pixels.
    button->SizeToContent();
    EXPECT_EQ(button->size(), QSize(20, 10));
}

namespace {
// Pixels of a picture by kind: black text, the grey of disabled text, white.
struct Ink {
    int black = 0, grey = 0, white = 0;
};
// Both loops include their last row and column, because QRect's bottom and right lie inside the
// rectangle. Values between the three bands are not counted, so the dialog's face grey of 192 and
// many softened glyph edges do not affect the totals.
Ink InkOf(const QImage& image, const QRect& area) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int g = qGray(c.rgb());
            if (g < 48)
                ++ink.black;
            else if (g >= 100 && g <= 150)
                ++ink.grey;
            else if (g >= 250)
                ++ink.white;
        }
    return ink;
}
} // namespace

// Disabled text is grey with a white relief, as the old system drew it; enabled text black.
TEST_F(DialogBuilder, DisabledTextIsGreyAndEmbossed) {
    CRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    for (int id : {10, 40, 20}) { // a label, a push button, a radio button
        SCOPED_TRACE(id);
        QWidget* w = dlg.GetDlgItem(id);
        // The text's own area: inside a button's face, away from its edges.
        QRect area = w->rect();
        // A quarter of the width is cut from each side and 4 pixels from top and bottom. A button
        // 80 pixels wide is thus examined over its middle 40, where the label is.
        if (qobject_cast<QPushButton*>(w))
            area = area.adjusted(area.width() / 4, 4, -area.width() / 4, -4);
        if (qobject_cast<QRadioButton*>(w))
            area = area.adjusted(area.height() + 4, 0, 0, 0); // past the round indicator
        // The same widget is drawn in both states over the same area. The enabled drawing serves
        // as the baseline, so background pixels and the edges of black glyphs that count as grey
        // or white do not pass for disabled text.
        w->setEnabled(true);
        const Ink on = InkOf(w->grab().toImage(), area);
        w->setEnabled(false);
        const Ink off = InkOf(w->grab().toImage(), area);
        EXPECT_GT(on.black, 10);
        EXPECT_EQ(off.black, 0) << "disabled text drawn in black";
        EXPECT_GT(off.grey, on.grey + 10) << "disabled text not grey";
        EXPECT_GT(off.white, on.white + 5) << "disabled text without its relief";
    }
}

// A dialog whose template asks for a modal frame and has no caption draws that frame
// itself: a caption-less window gets no border from the window manager.
TEST_F(DialogBuilder, ACaptionlessModalFrameIsDrawn) {
    struct Case {
        const char* what;
        uint32_t style;
        bool frame;
    } cases[] = {
        {"modal frame, no caption", res::dsModalFrame, true},
        {"no frame, no caption", 0, false},
        {"caption: the window manager's frame", res::dsCaption | res::dsModalFrame, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so the fixture's own template keeps its style. All cases use the same
        // new id, and each AddDialog replaces the previous variant before the dialog is built from
        // it.
        res::DialogTemplate t = *set.GetDialog(kTest);
        t.id = kTest + 1;
        t.style = c.style;
        set.AddDialog(t);
        CRecordingDlg dlg(kTest + 1);
        ASSERT_TRUE(dlg.Create());
        const QImage image = dlg.grab().toImage();
        const QColor grey(192, 192, 192);
        const int w = image.width(), h = image.height();
        // These points are the middles of the four sides. For a 400 by 240 image they are (0,120),
        // (399,120), (200,0) and (200,239).
        for (QPoint corner : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0),
                              QPoint(w / 2, h - 1)}) {
            SCOPED_TRACE(testing::Message() << corner.x() << "," << corner.y());
            if (c.frame)
                EXPECT_EQ(image.pixelColor(corner), QColor(Qt::black));
            else
                EXPECT_EQ(image.pixelColor(corner), grey);
        }
        // Inside the outer line, the frame's band; then the dialog's grey.
        if (c.frame) {
            // The first point is two pixels in from the outermost column and must be in the blue
            // band. The second is eight pixels in and must be past it.
            EXPECT_EQ(image.pixelColor(w - 3, h / 2), QColor(0, 0, 128));
            EXPECT_EQ(image.pixelColor(w - 9, h / 2), grey);
        }
        // The conversion to std::string makes this compare the text and not two pointers. Only the
        // framed variant is saved as a picture.
        if (std::string(c.what) == "modal frame, no caption")
            SaveScreen(dlg, "builder-modal-frame");
    }
}

TEST_F(DialogBuilder, MissingTemplateGivesMinusOne) {
    // No template has this id, so the lookup gives null. Create reports false, and DoModal gives
    // -1, which cannot be confused with the id of a button that ended the dialog.
    CRecordingDlg dlg(4242);
    EXPECT_FALSE(dlg.Create());
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST_F(DialogBuilder, ScreenShowsEveryControl) {
    CRecordingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // The list and the combo box get an entry each, so the saved picture shows them with content.
    // The check itself covers only that the picture could be written.
    dlg.Item<CListBox>(11)->AddString("First entry");
    dlg.Item<CComboBox>(31)->AddString("C: /");
    dlg.Item<CComboBox>(31)->SetCurSel(0);
    EXPECT_TRUE(SaveScreen(dlg, "builder"));
}
