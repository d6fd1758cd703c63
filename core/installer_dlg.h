#pragma once
// The program's main window (dialog 101): the titles of the package folder on the left, the
// titles installed on the destination on the right, and the Install, Uninstall and Size
// commands between them. The dialog keeps the two lists, the labels and the buttons in step
// and notices a destination that went away or changed behind the program's back.
#include "dest/dest_file_sys.h"
#include "platform/qt/dialog.h"

#include <QFont>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <optional>

class CItlFile;
class CItlPack;
class CListBox;
class CLocalFileSys;
class CProgressDlg;
class CQpkDir;
class CQpkPack;

// The long-lived objects the main dialog works on, owned by the program that runs it. The
// dialog makes the package directory and the title list anew at every refresh, and the
// program makes all four after the dialog, so it holds the owner's pointers themselves.
struct CMainDlgObjects {
    CDestFileSys*& dest;
    CLocalFileSys*& source;
    CItlFile*& titleList;
    CQpkDir*& packages;
};

// The choices the main dialog leaves to the program that runs it.
struct CMainDlgChoosers {
    // Leads the user to a destination over parent; reconnect: the destination was lost, and
    // one that is still set goes straight to its connection. TRUE when there is one after.
    std::function<bool(QWidget* parent, bool reconnect)> chooseDestination;
    // Lets the user choose the package folder over parent, starting in the current folder;
    // TRUE once a folder is chosen, the source is then on it and the folder kept for the next
    // run. A failure in taking the chosen folder is left in the error record.
    std::function<bool(QWidget* parent, CLocalFileSys& source)> chooseFolder;
    // Puts the source on a folder of this computer (a host path) and keeps it for the next
    // run, as a chosen folder is; TRUE when the source is then on it.
    std::function<bool(const std::string& hostFolder, CLocalFileSys& source)> openFolder;
};

class CInstallerDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kSourceList = 1000;
    static constexpr int kDirectory = 1001;
    static constexpr int kDestList = 1002;
    static constexpr int kInstall = 1003;
    static constexpr int kUninstall = 1004;
    static constexpr int kSize = 1005;
    static constexpr int kDescription = 1006;
    static constexpr int kHelp = 1012;
    static constexpr int kSourcePath = 1013;
    static constexpr int kFreeSpace = 1014;
    static constexpr int kDestName = 1016;
    static constexpr int kExit = 1017;
    static constexpr int kDestination = 1018;
    static constexpr int kSpaceLabel = 1025;
    static constexpr int kPackageName = 1026;

    CInstallerDlg(const CMainDlgObjects& objects, CMainDlgChoosers choosers,
                  QWidget* parent = nullptr);
    ~CInstallerDlg() override;

    // Buttons, the package file name and the description follow the two lists.
    void UpdateControls();
    // Reads the destination and its title list again and fills the destination side; raises
    // the error it met (the destination is then dropped and shown as none).
    void RefreshDestinationList();
    // Reads the package folder again and fills the source side; raises the error it met.
    void RefreshSourceList();
    // Is the destination there and still answering? A lost one is reported and the user
    // chooses again; the answer is then FALSE, and the caller refreshes and gives up.
    bool IsDestinationReady();
    // Does the title list on the destination differ from the one in memory? When it does,
    // the fresh one takes the old one's place, and the entries of the destination list
    // point into a deleted list until the next refresh.
    bool HasDestinationChanged();
    bool ConfirmExit();
    // The package, by its file name, to select when the source list is filled next (a
    // package opened from the desktop); empty: the first row, as usual.
    void SelectPackageNext(const std::string& fileName) { m_strSelectNext = fileName; }
    // A package file or a folder of this computer, as a desktop hands it over (a drop, or
    // "Open with"): its folder becomes the package folder and a package's title is selected.
    // FALSE when it is neither, or the folder could not be taken.
    bool OpenDroppedPath(const std::string& hostPath);

    // --- command handlers
    void OnInstall();
    void OnUninstall();
    void OnSizeInfo();
    void OnDirectory();
    void OnDestination();
    void OnClose();
    void OnExit();
    void OnHelp();
    // Runs the install inside the progress dialog that OnInstall opened, and ends it.
    int OnInstalling();
    void OnSourceSetFocus();
    void OnSourceKillFocus();
    void OnSourceSelChange();
    void OnDestSetFocus();
    void OnDestKillFocus();
    void OnDestSelChange();
    const QPixmap& OnQueryDragIcon() const { return m_hIcon; }

    // The two lists (bound to controls 1000 and 1002 while the window exists).
    CListBox* m_listSource = nullptr;
    CListBox* m_listDest = nullptr;
    QFont m_fontDesc;
    int16_t m_bFontCreated = 0;
    // The running Size or Install command's package and title list, and the progress
    // dialog's fields while an install runs; null otherwise.
    CQpkPack* m_pCurPackage = nullptr;
    CItlFile* m_pCurTitleList = nullptr;
    CProgressDlg* m_pProgressDlg = nullptr;
    const char** m_ppszStatus = nullptr;
    int32_t* m_plProgressTotal = nullptr;
    int32_t* m_plProgressDone = nullptr;
    // Selections remembered when a list lost the focus.
    int16_t m_nSourceSel = 0;
    int16_t m_nDestSel = 0;
    int16_t m_bNoDestination = 1;
    // The package folder whose damaged packages were last shown: reading it again (the
    // window opened anew) shows them no more; choosing a folder shows them once.
    std::string m_strDamageShown;
    QPixmap m_hIcon; // icon resource 2 of the language module

  protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;
    bool OnRegisteredMessage(unsigned message) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    CMainDlgObjects m_objects;
    CMainDlgChoosers m_choosers;
    std::string m_strSelectNext;

    void DoDataExchange();
    void ResetRunPointers();

    // A command's walk on the destination (CDestFileSys::CWalk), with the run's count of
    // title-list saves when the outermost one began.
    class CCommandWalk {
      public:
        explicit CCommandWalk(CInstallerDlg& dlg);
        ~CCommandWalk();
        CCommandWalk(const CCommandWalk&) = delete;
        CCommandWalk& operator=(const CCommandWalk&) = delete;

      private:
        CInstallerDlg& m_dlg;
        std::optional<CDestFileSys::CWalk> m_walk;
    };
    int m_nWalks = 0;
    uint64_t m_nSavesBeforeWalk = 0;
    // The title list in memory is the one this command wrote to the handheld, unchanged
    // since, and the command's one check of the link still holds: the device holds it.
    bool ListIsAsWritten() const;
    // The list that takes the focus shows its remembered selection, the other none.
    void FocusList(CListBox* focused, int16_t remembered, CListBox* other);
    // The list that loses the focus remembers its selection.
    void LeaveList(CListBox* list, int16_t& remembered);
    // A list read anew after a choice: its first entry selected, and the focus on it.
    void OpenList(CListBox* list, int16_t& remembered);
    // Shows the destination's name and free space, or that there is none.
    void ShowDestinationLabels(bool present);
    // The selected entry of a list, or NULL.
    CQpkPack* SelectedPackage() const;
    CItlPack* SelectedEntry() const;
    // The selected entry while it still belongs to the title list in memory, else NULL.
    CItlPack* CurrentEntry() const;
    // Selects the row of the package m_strSelectNext names, else the first; then forgets it.
    void SelectOpenedPackage();
    // After a command found the destination lost: report, refresh, forget the errors.
    void AbandonForLostDestination();
};

// A package file's name: one that ends in ".qpk", in any case.
bool IsPackageFileName(const std::string& name);

// The main dialog, made once the window system is up and kept for the whole run.
extern CInstallerDlg* g_mainDlg;
