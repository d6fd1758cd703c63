#pragma once
// The controls a dialog template can hold beyond what Qt offers as it stands: picture buttons
// drawn from the current resources, and list and combo boxes with the old item interface
// (sorted insertion, item data, notifications to the dialog).
#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QPixmap>

#include <functional>
#include <string>

// Notification codes a control sends its dialog, with the numbers of the old notifications.
enum Notify : int {
    nfClicked = 0,
    nfSelChange = 1,
    nfDblClk = 2,
    nfSetFocus = 4,
    nfKillFocus = 5,
};

using NotifyFn = std::function<void(int id, int code)>;

QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

// The picture of that name in the current resources, or a null pixmap.
QPixmap LoadPicture(const std::string& name);

// An owner-drawn button that shows one of four pictures by its state. The pictures are named
// after the button's caption plus U (up), D (down), F (focused) and X (disabled); only U is
// required, the others fall back to it.
class CBitmapButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit CBitmapButton(QWidget* parent = nullptr);

    // Takes the pictures from the resources current now; they stay with the button after the
    // resources change. False when there is no up picture.
    bool LoadBitmaps(const std::string& caption);
    // Resizes the button to its up picture.
    void SizeToContent();
    bool HasPictures() const { return !m_up.isNull(); }
    // The picture the button draws in its present state (for tests).
    const QPixmap& CurrentPicture() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QPixmap m_up, m_down, m_focus, m_disabled;
};

// A list box: optionally sorted (case-insensitive, as the old list boxes sorted); it tells its
// dialog when it takes and loses the focus and, when notifying, of selection changes and
// double clicks.
class CListBox : public QListWidget {
    Q_OBJECT
  public:
    CListBox(QWidget* parent, int id, bool sorted, bool notify, NotifyFn fn);

    int AddString(const std::string& text); // index of the new item
    int InsertString(int index, const std::string& text);
    void DeleteString(int index);
    void ResetContent();
    int GetCount() const { return count(); }
    int GetCurSel() const;     // -1 when nothing is selected
    void SetCurSel(int index); // -1 clears; sends no notification
    std::string GetText(int index) const;
    void SetItemDataPtr(int index, void* data);
    void* GetItemDataPtr(int index) const;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void Send(int code);
    int m_id;
    int m_nSelNotices = 0;      // selection notices sent, to tell whether a click sent one
    bool m_bFocusTold = false;  // the dialog was told of the focus and not yet of its loss
    bool m_bSorted, m_bNotify, m_bQuiet = false;
    NotifyFn m_fn;
};

// A drop-down list combo box; notifies its dialog when the user picks an item.
class CComboBox : public QComboBox {
    Q_OBJECT
  public:
    CComboBox(QWidget* parent, int id, bool sorted, NotifyFn fn);

    int AddString(const std::string& text);
    void ResetContent() { clear(); }
    int GetCount() const { return count(); }
    int GetCurSel() const { return currentIndex(); }
    void SetCurSel(int index);
    std::string GetLBText(int index) const { return FromQt(itemText(index)); }
    void SetItemData(int index, long data);
    long GetItemData(int index) const;

  private:
    int m_id;
    bool m_bSorted;
    NotifyFn m_fn;
};
