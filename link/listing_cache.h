#pragma once
// What the device listed, kept so that every folder a walk touches is listed once: the
// listings of one drive, the newest last, one of them the current one (the folder listed or
// selected last). The device's own changes (uploads, removals, new and removed folders) are
// made to the kept listings as the device makes them to its folders, and every failure that
// leaves the device's state unknown drops what it may have changed. Folders are matched by
// their key: lower case, no trailing backslash.
#include "link/dir_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wexon {

class CListingCache {
  public:
    using Entries = std::vector<std::unique_ptr<CDirInfo>>; // in listing order

    // Entries kept in all listings together; past it the oldest listings go.
    static constexpr size_t kMaxEntries = 32768;

    // --- what is kept
    // Makes dir's kept listing the current one; false when none is kept. A folder of
    // another drive (or none) drops everything first.
    bool Select(const char* dir);
    // The current listing and the folder as its caller named it; empty when none.
    const Entries& Current() const;
    const std::string& CurrentDir() const;
    // The last entry of the current listing with this name (case aside), or NULL.
    const CDirInfo* CurrentEntry(const std::string& name) const;
    // The size of the file a path names as a kept listing gives it; false when no kept
    // listing names such a file.
    bool ListedFileSize(const std::string& path, uint32_t* size) const;
    bool Holds(const char* dir) const;
    size_t ListingCount() const { return m_listings.size(); }
    size_t EntryCount() const;
    char Drive() const { return m_drive; }
    // How often everything kept was dropped, wrapping: each time the device's state became
    // unknown (a failure, a transfer cut short, a connection or check) or another drive came.
    uint32_t Drops() const { return m_drops; }

    // --- what changes it
    void Clear();
    // A listing just read: it becomes the current one, the one before it is kept beside.
    void Store(const char* dir, Entries entries);
    // A listing that failed with code: no current one, and unless the device answered it
    // with one of its own answers, nothing kept.
    void AfterListingFailed(uint32_t code);
    // A command that failed with code: unless the device answered it with one of its own
    // answers (which change nothing), its state is unknown and nothing is kept.
    void AfterFailure(uint32_t code);
    // A transfer's opening that failed with code; the device saying it has no such file
    // changed nothing either.
    void AfterOpenFailed(uint32_t code);
    // The device's own changes.
    void Upload(const char* path, uint32_t size);
    void Removal(const char* path, bool isDir);
    void NewFolder(const char* path);
    // A path command the device refused with code.
    void Refused(const char* path, uint32_t code);

  private:
    struct Listing {
        std::string dir; // as the caller named it
        Entries entries;
    };
    std::vector<Listing> m_listings; // the oldest first; the current one, if any, last
    bool m_hasCurrent = false;
    char m_drive = 0; // the drive the listings are of; 0 when none
    uint32_t m_drops = 0;

    bool OnDrive(const std::string& key);
    bool SelectKey(const std::string& key);
    void StashCurrent();
    void ForgetFolder(const std::string& key, bool withInside = true);
    template <class F> void ForEachListingOf(const std::string& key, F&& work);
    template <class F> void ForEachListingOf(const std::string& key, F&& work) const;
};

} // namespace wexon
