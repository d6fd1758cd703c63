// Every dialog template of the shipped module and of the program, built as the user sees it:
// each saved as a picture under screens/, with no text cut and no controls overlapping.
#include "tests/feedback/feedback_test_support.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

using namespace qttest;

namespace {

// The order of the three steps matters: "&&" is parked as a control character first, or removing
// the single marks would take both of its halves. "Save && &Exit" becomes "Save \x01 &Exit", then
// "Save \x01 Exit", and ends as "Save & Exit".
QString Visible(QString text) {
    // "&x" shows as an underlined x; "&&" as one ampersand.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Texts that do not fit their control, by id.
std::vector<std::string> CutTexts(CDialog& dlg) {
    std::vector<std::string> cut;
    for (int id : dlg.ControlIds()) {
        QWidget* w = dlg.GetDlgItem(id);
        if (!w || w->isHidden())
            continue;
        // Metrics come from the control's own font, so a control given another font than the
        // dialog is still measured as it is drawn.
        QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const QStringList lines = Visible(label->text()).split('\n');
            if (label->wordWrap()) {
                // The text is laid out in a box as wide as the label and far taller than needed,
                // so the resulting height tells how much room the wrapped lines take at that
                // width.
                QRect need = fm.boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap,
                                             Visible(label->text()));
                if (need.height() > label->height())
                    cut.push_back(std::to_string(id) + " " + label->text().toStdString());
                continue;
            }
            int widest = 0;
            for (const QString& line : lines)
                widest = std::max(widest, fm.horizontalAdvance(line));
            // Without wrapping the label needs its widest line across and one font height for each
            // line down: "a\nb" in a 16 pixel font needs 32 pixels.
            if (widest > label->width() || int(lines.size()) * fm.height() > label->height())
                cut.push_back(std::to_string(id) + " " + label->text().toStdString());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A bitmap button is an abstract button too, so it has to be sorted out before its
            // text is measured against its width.
            if (qobject_cast<CBitmapButton*>(w))
                continue;
            // Eight pixels are allowed for the button's edges, and 20 more below for the mark of a
            // radio button or check box: a checkable text of 50 pixels needs a control 78 wide.
            int need = fm.horizontalAdvance(Visible(button->text())) + 8;
            if (qobject_cast<QRadioButton*>(w) || button->isCheckable())
                need += 20;
            if (need > button->width() || fm.height() > button->height())
                cut.push_back(std::to_string(id) + " " + button->text().toStdString());
        }
    }
    return cut;
}

// The part of a control that shows something: for a static text, where its text lies.
QRect Inked(QWidget* w) {
    auto* label = qobject_cast<QLabel*>(w);
    // Other controls, wrapped labels and empty labels count with their whole rectangle.
    if (!label || label->wordWrap() || label->text().isEmpty())
        return w->geometry();
    QFontMetrics fm(label->font());
    const QStringList lines = Visible(label->text()).split('\n');
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    QRect r = label->geometry();
    // Capped at the label's width, so a text that is too long is reported by CutTexts and does not
    // also reach into its neighbours here.
    const int width = std::min(widest, r.width());
    // For a label at left 10, 100 wide, with 40 pixels of text, centring gives left 40. Right
    // alignment gives 70, since QRect::right() is 109 and the 1 makes up for its inclusive edge.
    if (label->alignment() & Qt::AlignHCenter)
        r.setLeft(r.left() + (r.width() - width) / 2);
    else if (label->alignment() & Qt::AlignRight)
        r.setLeft(r.right() + 1 - width);
    // setLeft keeps the right edge where it was and so changes the width; the text's width must be
    // set after it.
    r.setWidth(width);
    r.setHeight(std::min(r.height(), int(lines.size()) * fm.height()));
    return r;
}

// Pairs of visible controls whose rectangles meet (a group box holds others and is left out).
std::vector<std::string> Overlaps(CDialog& dlg) {
    std::vector<QWidget*> shown;
    // Direct children with a controlId property are the dialog's controls; widgets nested inside a
    // control would otherwise be reported as meeting it.
    for (QWidget* w : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").isValid() && !w->isHidden() && !qobject_cast<QGroupBox*>(w))
            shown.push_back(w);
    std::vector<std::string> hits;
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (Inked(shown[i]).intersects(Inked(shown[j])))
                hits.push_back(std::to_string(shown[i]->property("controlId").toInt()) + "/" +
                               std::to_string(shown[j]->property("controlId").toInt()));
    return hits;
}

// Puts sample texts into the controls by template id. CutTexts passes over an empty label, so a
// text set at run time has to be there to be measured. Template 104 has no case and is shown as
// created. List entries show in the picture but are not measured.
void Fill(CDialog& dlg) {
    switch (dlg.TemplateId()) {
    case 101:
        dlg.SetDlgItemText(1013, "C:\\QPK");
        dlg.SetDlgItemText(1016, "Trellan Main Memory");
        dlg.SetDlgItemText(1014, "1840k");
        dlg.SetDlgItemText(1026, "Needs 212k");
        dlg.SetDlgItemText(1006, "A chess game for the Trellan 100 with twelve levels.");
        for (const char* t : {"Trellan Chess", "Agenda Plus", "World Clock"})
            dlg.Item<CListBox>(1000)->AddString(t);
        for (const char* t : {"Agenda Plus", "Notes -Partial- "})
            dlg.Item<CListBox>(1002)->AddString(t);
        break;
    case 102:
        dlg.SetDlgItemText(1007, "Installing 'Trellan Chess'");
        break;
    case 105:
        for (const char* t : {"A:", "B:", "E:"})
            dlg.Item<CComboBox>(1021)->AddString(t);
        // Selected after the entries are added, so the closed box shows one of them.
        dlg.Item<CComboBox>(1021)->SetCurSel(0);
        break;
    case 106:
        dlg.CheckDlgButton(1019, true);
        break;
    case 107:
        dlg.CheckDlgButton(1023, true);
        break;
    case 103:
        dlg.CheckDlgButton(1008, true);
        break;
    case 142:
        for (const char* t : {"chess.qpk", "agenda.qpk"})
            dlg.Item<CListBox>(1120)->AddString(t);
        dlg.SetDlgItemText(1088, "c:\\qpk");
        for (const char* t : {"[..]", "[games]", "[tools]"})
            dlg.Item<CListBox>(1121)->AddString(t);
        dlg.Item<CComboBox>(1137)->AddString("c: /");
        dlg.Item<CComboBox>(1137)->SetCurSel(0);
        break;
    }
}

} // namespace

TEST(TemplateScreens, EveryDialogShowsItsTextsWholeWithoutOverlap) {
    ShippedModule module;
    struct Case {
        uint16_t id;
        bool program; // from the program's own resources
    } cases[] = {{101, false}, {102, false}, {103, false}, {104, false},
                 {105, false}, {106, false}, {107, false}, {142, true}};
    for (const Case& c : cases) {
        // The resources are switched before the dialog is built: template 142 is in the program's
        // set and not in the module, the others here are in the module alone.
        res::SetCurrent(c.program ? res::Program() : module.Module());
        CDialog dlg(c.id);
        ASSERT_TRUE(dlg.Create()) << c.id;
        // Filled before the picture and the checks, so both see the same texts.
        Fill(dlg);
        EXPECT_TRUE(SaveScreen(dlg, QString::number(c.id)));
        // Comparing with an empty list, not testing for emptiness, makes a failure print the ids
        // and texts concerned.
        EXPECT_EQ(CutTexts(dlg), std::vector<std::string>{}) << c.id;
        EXPECT_EQ(Overlaps(dlg), std::vector<std::string>{}) << c.id;
        for (int id : dlg.ControlIds()) {
            QWidget* w = dlg.GetDlgItem(id);
            if (w && !w->isHidden()) {
                EXPECT_TRUE(dlg.rect().contains(w->geometry())) << c.id << " control " << id;
            }
        }
    }
    // The last case left the program's resources current.
    res::SetCurrent(module.Module());
}
