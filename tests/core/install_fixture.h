#pragma once
// The installer tests' ground: the destination fixture with a title list in memory, the
// walks run as the dialogs run them, and a destination whose writes can be refused or cut
// off the way the device refuses them or falls silent.
#include "core/install_walk.h"
#include "core/uninstall_walk.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "tests/dest/dest_fixture.h"

#include <string>

namespace core_test {

using namespace dest_test;

// A card in a PC drive that fails like the device can: a write refused as the
// write-protected card on the handheld refuses it (61, #48), or the link lost (70, #55)
// after a number of bytes. Without IsLocal, the walks treat it as the device; a cut new file
// stays, but the folder under it still replaces an existing file only once its copy is whole
// (the device's cut overwrite is tested against trellan-emu).
class FaultyFileSys : public CLocalFileSys {
  public:
    int refuseOpenAfter = -1;      // opens for writing that still succeed; -1: all
    int64_t silentAfterBytes = -1; // bytes written before the link falls silent; -1: never
    uint32_t failure = ErrCode(61, 48);
    int64_t freeBytes = -1;   // what the drive reports free; -1: the real figure
    std::string refuseRemove; // a path (as the program names it) that cannot be deleted
    int writeOpens = 0;
    int64_t written = 0;
    // The cable pulled when the removal of this path is tried: that many calls fail as a
    // device that does not answer (-1: every call from then on), each one a time-out.
    std::string pullAtRemove;
    int pullCalls = 0;
    int pulling = 0;
    int callsWhilePulled = 0;

    void Unanswered() {
        if (pulling == 0)
            return;
        if (pulling > 0)
            --pulling;
        ++callsWhilePulled;
        g_error.ThrowError(ErrCode(70, 55));
    }
    bool GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                     int32_t* size) override {
        Unanswered();
        return CLocalFileSys::GetFileInfo(path, isDir, isReadOnly, size);
    }
    bool RemoveDir(const char* path) override {
        Unanswered();
        return CLocalFileSys::RemoveDir(path);
    }

    uint32_t GetDriveFree(char drive) override {
        return freeBytes >= 0 ? static_cast<uint32_t>(freeBytes)
                              : CLocalFileSys::GetDriveFree(drive);
    }
    bool RemoveFile(const char* path) override {
        if (pullAtRemove == path)
            pulling = pullCalls;
        Unanswered();
        if (refuseRemove == path) // open elsewhere: the removal is refused
            throw CFileException(CFileException::sharingViolation);
        return CLocalFileSys::RemoveFile(path);
    }

    uint32_t OpenFile(const char* path, bool forWrite, uint32_t size) override {
        Unanswered();
        if (forWrite && freeBytes >= 0 && size > freeBytes) // no room: refused as the device does
            g_error.ThrowError(ErrCode(61, 48));
        if (forWrite) {
            if (refuseOpenAfter >= 0 && writeOpens >= refuseOpenAfter)
                g_error.ThrowError(failure);
            ++writeOpens;
        }
        return CLocalFileSys::OpenFile(path, forWrite, size);
    }
    uint32_t WriteFile(uint32_t handle, const void* buffer, uint32_t count) override {
        if (silentAfterBytes >= 0 && written + count > silentAfterBytes) {
            const uint32_t part = static_cast<uint32_t>(silentAfterBytes - written);
            if (part > 0)
                CLocalFileSys::WriteFile(handle, buffer, part);
            written += part;
            g_error.ThrowError(ErrCode(70, 55));
        }
        written += count;
        return CLocalFileSys::WriteFile(handle, buffer, count);
    }
};

class InstallFixture : public DestFixture {
  protected:
    void TearDown() override {
        m_dest.m_pActive = m_dest.m_pLocal; // the faulty one belongs to the test
        DestFixture::TearDown();
    }

    // The destination as the device: writes go through `faulty`, IsLocal is FALSE.
    void UseFaultyDestination() {
        m_dest.Drop();
        m_dest.m_pActive = &m_faulty;
        m_dest.SetPath("A:\\");
    }

    // Installs a package through the walk; the code it raised (0 when none).
    uint32_t Install(CQpkPack& pack, int32_t* pDone = nullptr) {
        return CodeOf(
            [&] { core::InstallTitle(m_dest, m_source, m_list, pack, g_msgUpdateStatus, pDone); });
    }
    uint32_t Uninstall(const char* title, core::UninstallOutcome* pOutcome = nullptr) {
        CItlPack* entry = Entry(title);
        EXPECT_NE(entry, nullptr) << title;
        if (!entry)
            return 0;
        return CodeOf([&] { core::UninstallTitle(m_dest, m_list, *entry, pOutcome); });
    }
    CItlPack* Entry(const char* title) const {
        for (int i = 0; i < m_list.GetPackCount(); ++i)
            if (std::string(m_list.GetPack(i)->GetTitle()) == title)
                return m_list.GetPack(i);
        return nullptr;
    }
    // Every record of path, "title:version" in entry order.
    std::vector<std::string> Records(const char* path) const {
        std::vector<std::string> out;
        int32_t cursor = 0;
        while (const CItlItem* item = m_list.FindNextItem(path, nullptr, &cursor)) {
            for (int i = 0; i < m_list.GetPackCount(); ++i)
                if (m_list.GetPack(i)->IndexOfItem(item) >= 0)
                    out.push_back(std::string(m_list.GetPack(i)->GetTitle()) + ":" +
                                  item->GetVersion());
            if (cursor == 0)
                break;
        }
        return out;
    }
    // The title list as it is on the card, read back into a fresh object.
    std::unique_ptr<CItlFile> ListOnCard() {
        auto list = std::make_unique<CItlFile>();
        char saved[kMaxPath + 1];
        m_dest.CopyPath(saved);
        EXPECT_EQ(CodeOf([&] { list->Load(&m_dest); }), 0u);
        m_dest.RestorePath(saved);
        return list;
    }
    std::string ListText() const { return ReadHostText(m_card / "INSTALL.ITL"); }

    CItlFile m_list;
    FaultyFileSys m_faulty;
};

} // namespace core_test
