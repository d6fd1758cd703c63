#pragma once
// The destination: a card in a PC drive or the handheld over the cable, behind one file
// system. Everything that works on the destination holds this object and tells the two kinds
// apart only through IsLocal and IsRemote.
#include "filesys/file_sys_overrides.h"

#include <cstdint>

class CLocalFileSys;
class CRemoteFileSys;
class CQpkItem;

class CDestFileSys : public CFileSys {
  public:
    CDestFileSys();
    ~CDestFileSys() override;
    CDestFileSys(const CDestFileSys&) = delete;
    CDestFileSys& operator=(const CDestFileSys&) = delete;

    // A new implementation of the chosen kind; the remote one is not yet connected. Callers
    // Drop the old one first.
    void Create(bool local);
    // Deletes the implementation; deleting the remote one closes the link.
    void Drop();
    bool IsLocal() const { return m_pLocal != nullptr; }
    bool IsRemote() const { return m_pRemote != nullptr; }
    CLocalFileSys* GetLocal() const { return m_pLocal; }
    CRemoteFileSys* GetRemote() const { return m_pRemote; }
    // Is there a usable destination; with verify, the link is checked and the current path
    // must be reachable. Inside a walk the link is checked at the first such probe only, and
    // again once something has left the device's state unknown.
    bool Probe(bool verify, bool rethrow);

    // One command's work on the destination, from its first check to its end (walks nest;
    // the outermost counts). Between two walks the handheld's user may change its folders or
    // leave PC-connect mode, so each walk checks the link and lists afresh; within one, the
    // check holds while every exchange since went through.
    class CWalk {
      public:
        explicit CWalk(CDestFileSys& dest);
        ~CWalk();
        CWalk(const CWalk&) = delete;
        CWalk& operator=(const CWalk&) = delete;

      private:
        CDestFileSys& m_dest;
    };
    // Inside a walk on the handheld: the checks of the link it made, and whether the last of
    // them still holds.
    int WalkChecks() const { return m_nWalkChecks; }
    bool WalkCheckHolds() const;
    // Copies one package item from the package file open on source to the destination under
    // the current path, making the missing directories first. Returns TRUE, also when a
    // cancel stopped the copy; raises the first error of the copy after the clean-up.
    bool CopyItem(CFileSys* source, CQpkItem* item, int32_t* pDone, unsigned message);

    // --- every primitive goes to the active implementation
    QEVO_FILE_SYS_OVERRIDES
    uint64_t GetDriveFreeBytes(char drive) override;

    CLocalFileSys* m_pLocal;
    CRemoteFileSys* m_pRemote;
    CFileSys* m_pActive;

  private:
    CFileSys& Active();
    // The remote half lives apart, with the link.
    void CreateRemote();
    void DeleteRemote();
    bool CheckRemoteLink();
    uint32_t RemoteStamp() const;
    bool RemoteStillAsAt(uint32_t stamp) const;
    void ForgetWalkCheck();

    int m_nWalks = 0;      // walks open, nested
    int m_nWalkChecks = 0; // checks the outermost walk made
    bool m_bWalkChecked = false;
    uint32_t m_dwWalkStamp = 0; // the handheld's state stamp at the walk's last check
    void MakeDirectories(const char* relPath, const char* saved);
};
