// The part of CDialog that turns a template into Qt controls.
#include "platform/qt/dialog.h"

#include "platform/resources.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>

#include <map>

namespace {

// Light grey with black text, as the program set its dialogs; the text of a disabled
// control is grey with a white relief, as the old system drew it.
QPalette DialogPalette(const QPalette& base) {
    QPalette p = base;
    const QColor grey(192, 192, 192);
    p.setColor(QPalette::Window, grey);
    p.setColor(QPalette::Button, grey);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    const QColor greyText(128, 128, 128);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, greyText);
    p.setColor(QPalette::Disabled, QPalette::Light, Qt::white);
    return p;
}

// The platform's style, but disabled text etched (drawn once in white one pixel down and
// right, then in grey), which is how the old system told a control that cannot act.
class CDialogStyle : public QProxyStyle {
  public:
    explicit CDialogStyle(QStyle* base) : QProxyStyle(base) {}
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole) const override {
        if (enabled || text.isEmpty()) {
            QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
            return;
        }
        const QPen saved = painter->pen();
        painter->setPen(pal.color(QPalette::Disabled, QPalette::Light));
        painter->drawText(rect.translated(1, 1), flags, text);
        painter->setPen(textRole == QPalette::NoRole ? saved.color()
                                                     : pal.color(QPalette::Disabled, textRole));
        painter->drawText(rect, flags, text);
        painter->setPen(saved);
    }
};

} // namespace

QStyle* DialogStyle() {
    static QPointer<CDialogStyle> style;
    if (!style) {
        // Over the application's own style (not only the desktop's default).
        style = new CDialogStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp); // goes with the application
    }
    return style;
}

namespace {

bool HasMnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&')
                return true;
            ++i;
        }
    }
    return false;
}

} // namespace

void CDialog::ClearControls() {
    for (QWidget* w : m_ordered)
        delete w;
    for (QButtonGroup* g : findChildren<QButtonGroup*>(Qt::FindDirectChildrenOnly))
        delete g;
    m_ordered.clear();
    m_controls.clear();
}

void CDialog::BuildControls() {
    ClearControls();
    const QFont font = TemplateFont(m_template);
    setFont(font);
    DialogBaseUnits(font, m_baseX, m_baseY);
    setPalette(DialogPalette(palette()));
    setAutoFillBackground(true);
    setWindowTitle(ToQt(m_template.caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (m_template.style & res::dsCaption)
        flags |= Qt::WindowTitleHint;
    if (m_template.style & res::dsSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_template.style & res::dsMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setFixedSize(DluToPixelsX(m_template.cx), DluToPixelsY(m_template.cy));

    for (size_t i = 0; i < m_template.controls.size(); ++i) {
        const res::ControlTemplate& c = m_template.controls[i];
        QWidget* w = MakeControl(c, i);
        w->setFont(font);
        QRect r = DluRect(c.x, c.y, c.cx, c.cy);
        // Icons are shown at their own size; a drop-down list's height is its dropped height.
        if (c.kind == res::ControlKind::Icon)
            r.setSize(QSize(32, 32));
        else if (c.kind == res::ControlKind::ComboBox)
            r.setHeight(std::min(r.height(), w->sizeHint().height()));
        else if (qobject_cast<QLabel*>(w))
            r.setHeight(std::max(r.height(), QFontMetrics(font).height())); // one whole line
        w->setGeometry(r);
        w->setStyle(DialogStyle());
        w->setProperty("controlId", int(c.id));
        if (c.style & res::csHidden)
            w->hide();
        else
            w->show();
        if (c.style & res::csDisabled)
            w->setEnabled(false);
        m_ordered.push_back(w);
        if (c.id != -1 && !m_controls.count(c.id))
            m_controls.emplace(c.id, w);
    }

    // A static text with a mnemonic hands the focus to the next control that can take it.
    for (size_t i = 0; i + 1 < m_template.controls.size(); ++i) {
        const res::ControlTemplate& c = m_template.controls[i];
        auto* label = qobject_cast<QLabel*>(m_ordered[i]);
        if (!label || c.kind == res::ControlKind::Icon || !HasMnemonic(c.text))
            continue;
        for (size_t j = i + 1; j < m_ordered.size(); ++j) {
            if (m_ordered[j]->focusPolicy() & Qt::TabFocus) {
                label->setBuddy(m_ordered[j]);
                break;
            }
        }
    }
}

void CDialog::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // A window with a caption gets its frame from the window manager; one without gets
    // none, so the modal frame the template asks for is drawn here: a black line, a band of
    // the active caption's blue, and a black line again.
    if (!(m_template.style & res::dsModalFrame) || (m_template.style & res::dsCaption))
        return;
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(Qt::black);
    painter.drawRect(r);
    painter.setPen(QColor(0, 0, 128));
    for (int i = 0; i < kModalFrameBand; ++i) {
        r.adjust(1, 1, -1, -1);
        painter.drawRect(r);
    }
    painter.setPen(Qt::black);
    painter.drawRect(r.adjusted(1, 1, -1, -1));
}

QWidget* CDialog::MakeControl(const res::ControlTemplate& c, size_t index) {
    const QString text = ToQt(c.text);
    const int id = c.id;
    const bool tabStop = (c.style & res::csTabStop) != 0;
    NotifyFn notify = [this](int control, int code) { OnNotify(control, code); };
    using K = res::ControlKind;
    switch (c.kind) {
    case K::LeftText:
    case K::CenterText:
    case K::RightText: {
        auto* label = new QLabel(text, this);
        Qt::Alignment align = Qt::AlignTop;
        align |= c.kind == K::CenterText  ? Qt::AlignHCenter
                 : c.kind == K::RightText ? Qt::AlignRight
                                          : Qt::AlignLeft;
        label->setAlignment(align);
        label->setTextFormat(Qt::PlainText);
        // Statics wrap their words when they have room for more than one line.
        label->setWordWrap(DluToPixelsY(c.cy) >= 2 * m_baseY);
        return label;
    }
    case K::PushButton:
    case K::DefPushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        button->setDefault(c.kind == K::DefPushButton);
        button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        return button;
    }
    case K::OwnerDrawButton: {
        auto* button = new CBitmapButton(this);
        button->setText(text);
        button->LoadBitmaps(c.text);
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        return button;
    }
    case K::AutoRadioButton: {
        auto* radio = new QRadioButton(text, this);
        radio->setAutoExclusive(false);
        // The group runs from the control that starts it to the next one that does.
        size_t start = index;
        while (start > 0 && !(m_template.controls[start].style & res::csGroup))
            --start;
        const QString name = QStringLiteral("radioGroup%1").arg(start);
        auto* group = findChild<QButtonGroup*>(name, Qt::FindDirectChildrenOnly);
        if (!group) {
            group = new QButtonGroup(this);
            group->setObjectName(name);
            group->setExclusive(true);
        }
        group->addButton(radio);
        connect(radio, &QRadioButton::clicked, this, [this, id] { OnCommand(id); });
        return radio;
    }
    case K::CheckBox: {
        auto* check = new QCheckBox(text, this);
        connect(check, &QCheckBox::clicked, this, [this, id] { OnCommand(id); });
        return check;
    }
    case K::GroupBox: {
        auto* box = new QGroupBox(text, this);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    case K::ListBox: {
        auto* list =
            new CListBox(this, id, c.style & res::csSorted, c.style & res::csNotify, notify);
        list->setVerticalScrollBarPolicy((c.style & res::csVScroll) ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAsNeeded);
        list->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        return list;
    }
    case K::ComboBox: {
        auto* combo = new CComboBox(this, id, c.style & res::csSorted, notify);
        combo->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        return combo;
    }
    case K::Edit: {
        if (c.style & res::csMultiLine) {
            auto* memo = new QPlainTextEdit(this);
            QString plain = text;
            plain.remove(QLatin1Char('\r'));
            memo->setPlainText(plain);
            memo->setReadOnly(c.style & res::csReadOnly);
            memo->setVerticalScrollBarPolicy((c.style & res::csVScroll) ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAsNeeded);
            return memo;
        }
        auto* edit = new QLineEdit(text, this);
        edit->setReadOnly(c.style & res::csReadOnly);
        return edit;
    }
    case K::Icon: {
        auto* icon = new QLabel(this);
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPixmap pixmap = LoadPicture(c.text);
        if (pixmap.isNull())
            pixmap = LoadPicture("#" + c.text);
        if (!pixmap.isNull())
            icon->setPixmap(pixmap);
        return icon;
    }
    }
    return new QWidget(this);
}
