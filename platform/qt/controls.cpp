#include "platform/qt/controls.h"

#include "platform/resources.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string FromQt(const QString& text) {
    return text.toUtf8().toStdString();
}

QPixmap LoadPicture(const std::string& name) {
    QPixmap pixmap;
    const res::ResourceSet* set = res::Current();
    const std::vector<uint8_t>* png = set ? set->GetPicture(name) : nullptr;
    if (png && !png->empty())
        pixmap.loadFromData(png->data(), static_cast<uint>(png->size()), "PNG");
    return pixmap;
}

namespace {

// Position at which `text` goes into a sorted list: after every item that sorts before or
// equal to it, so equal texts keep the order in which they came.
template <class Get> int SortedPosition(int count, const QString& text, Get itemText) {
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (QString::compare(itemText(mid), text, Qt::CaseInsensitive) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

// --- CBitmapButton

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

bool CBitmapButton::LoadBitmaps(const std::string& caption) {
    m_up = LoadPicture(caption + "U");
    m_down = LoadPicture(caption + "D");
    m_focus = LoadPicture(caption + "F");
    m_disabled = LoadPicture(caption + "X");
    update();
    return !m_up.isNull();
}

void CBitmapButton::SizeToContent() {
    if (!m_up.isNull())
        resize(m_up.size());
}

const QPixmap& CBitmapButton::CurrentPicture() const {
    const QPixmap* pick = &m_up;
    if (!isEnabled())
        pick = &m_disabled;
    else if (isDown())
        pick = &m_down;
    else if (hasFocus())
        pick = &m_focus;
    return pick->isNull() ? m_up : *pick;
}

QSize CBitmapButton::sizeHint() const {
    return m_up.isNull() ? QSize(16, 16) : m_up.size();
}

void CBitmapButton::paintEvent(QPaintEvent*) {
    const QPixmap& picture = CurrentPicture();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

// --- CListBox

CListBox::CListBox(QWidget* parent, int id, bool sorted, bool notify, NotifyFn fn)
    : QListWidget(parent), m_id(id), m_bSorted(sorted), m_bNotify(notify), m_fn(std::move(fn)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The notice goes out once the row is selected: a click makes the row current first and
    // selects it afterwards, so the current-row signal came while nothing was selected.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection&, const QItemSelection&) {
                if (!m_bQuiet)
                    Send(nfSelChange);
            });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { Send(nfDblClk); });
}

int CListBox::AddString(const std::string& text) {
    QString q = ToQt(text);
    int index = count();
    if (m_bSorted)
        index = SortedPosition(count(), q, [this](int i) { return item(i)->text(); });
    m_bQuiet = true;
    insertItem(index, q);
    m_bQuiet = false;
    return index;
}

int CListBox::InsertString(int index, const std::string& text) {
    if (index < 0 || index > count())
        index = count();
    m_bQuiet = true;
    insertItem(index, ToQt(text));
    m_bQuiet = false;
    return index;
}

void CListBox::DeleteString(int index) {
    m_bQuiet = true;
    delete takeItem(index);
    m_bQuiet = false;
}

void CListBox::ResetContent() {
    m_bQuiet = true;
    clear();
    m_bQuiet = false;
}

int CListBox::GetCurSel() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CListBox::SetCurSel(int index) {
    m_bQuiet = true;
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
    } else {
        setCurrentRow(index);
    }
    m_bQuiet = false;
}

std::string CListBox::GetText(int index) const {
    QListWidgetItem* it = item(index);
    return it ? FromQt(it->text()) : std::string();
}

void CListBox::SetItemDataPtr(int index, void* data) {
    if (QListWidgetItem* it = item(index))
        it->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
}

void* CListBox::GetItemDataPtr(int index) const {
    QListWidgetItem* it = item(index);
    return it ? reinterpret_cast<void*>(it->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

void CListBox::mousePressEvent(QMouseEvent* e) {
    // The old system activated a window and focused the list before it let a click through;
    // here the window system may hand the focus over after the click, and the dialog's
    // focus handler would then undo the selection just made. So the dialog hears of the
    // focus first.
    if (!m_bFocusTold)
        Send(nfSetFocus);
    // A click on a title tells the dialog even when that title was selected already, as the
    // old list box did.
    const int before = m_nSelNotices;
    QListWidget::mousePressEvent(e);
    if (m_nSelNotices == before && e->button() == Qt::LeftButton &&
        indexAt(e->position().toPoint()).isValid())
        Send(nfSelChange);
}

void CListBox::focusInEvent(QFocusEvent* e) {
    QListWidget::focusInEvent(e);
    if (!m_bFocusTold)
        Send(nfSetFocus);
}

void CListBox::focusOutEvent(QFocusEvent* e) {
    QListWidget::focusOutEvent(e);
    if (m_bFocusTold)
        Send(nfKillFocus);
}

void CListBox::Send(int code) {
    // Focus changes are always reported; selection changes and double clicks only by a
    // notifying list box.
    const bool always = code == nfSetFocus || code == nfKillFocus;
    if (always)
        m_bFocusTold = code == nfSetFocus;
    if (code == nfSelChange)
        ++m_nSelNotices;
    if ((always || m_bNotify) && m_fn)
        m_fn(m_id, code);
}

// --- CComboBox

CComboBox::CComboBox(QWidget* parent, int id, bool sorted, NotifyFn fn)
    : QComboBox(parent), m_id(id), m_bSorted(sorted), m_fn(std::move(fn)) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int) {
        if (m_fn)
            m_fn(m_id, nfSelChange);
    });
}

int CComboBox::AddString(const std::string& text) {
    QString q = ToQt(text);
    int index = count();
    if (m_bSorted)
        index = SortedPosition(count(), q, [this](int i) { return itemText(i); });
    insertItem(index, q);
    return index;
}

void CComboBox::SetCurSel(int index) {
    setCurrentIndex(index < count() ? index : -1);
}

void CComboBox::SetItemData(int index, long data) {
    setItemData(index, QVariant::fromValue(static_cast<qlonglong>(data)));
}

long CComboBox::GetItemData(int index) const {
    return static_cast<long>(itemData(index).value<qlonglong>());
}
