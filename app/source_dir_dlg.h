#pragma once
// The source-directory dialog on template 142 of the program: a directory list, a drive box
// and the package files of the folder being browsed. Each folder the user moves to becomes
// the process's current directory; after OK the main dialog takes it as the source.
#include "filesys/local_file_sys.h"
#include "platform/qt/dialog.h"

#include <string>

class CSourceDirDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kFiles = 1120;
    static constexpr int kDirectories = 1121;
    static constexpr int kDrives = 1137;
    static constexpr int kCurrent = 1088;
    static constexpr int kHelp = 1038;
    // The entry of the directory list that leads to the folder above.
    static constexpr const char* kUpEntry = "[..]";

    explicit CSourceDirDlg(QWidget* parent);

    // The folder being browsed, as a drive path ("C:\PACKAGES"); empty before initialisation.
    const std::string& GetDirectory() const { return m_directory; }
    // Moves to a folder given as a drive path; false (and a report) when it cannot be entered.
    bool ChangeTo(const std::string& drivePath);

    std::string m_strTitle; // string 18, "Change Directories"

  protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    bool OnCommand(int id) override;
    void OnNotify(int id, int code) override;

  private:
    void FillDrives();
    void FillLists();
    void OpenSelectedDirectory();

    CLocalFileSys m_fs;
    std::string m_directory;
    std::string m_startFolder; // the process's directory at opening, back after Cancel
};

// The main dialog's folder choice: this dialog over parent, in the current folder. After OK
// the folder it left current becomes the source's and is kept in the settings; TRUE then,
// even when taking it failed (the failure is left in the error record).
bool ChoosePackageFolder(QWidget* parent, CLocalFileSys& source);

// Whether a file name is a package's: the extension .qpk in any case.
bool IsPackageFileName(const char* name);
