/*
 * Serves file-system calls by moving whole files between the device and spill files on the host.
 * An open that needs the content downloads it first; reads and writes then touch only the host
 * copy, and a changed copy goes back at Flush or Release. The state is in three maps: folder
 * listings, downloaded copies by path, and open files by handle. The helpers expect m_lock to be
 * held by the operation calling them. Reconnect must come before a lookup, because it may clear
 * the listings that Entry pointers point into. Errors thrown by the device end in g_error, and
 * Failed turns them into a negated errno.
 */
#include "mount/mount_fs.h"

#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/file_sys.h"
#include "filesys/host_path.h"
#include "formats/device_name.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "resources/string_ids.h"
#include "transfer/copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace mount {

namespace {

// A spill file is always new in the mount's own folder: never opened through what may stand
// under its name.
constexpr int kSpillFlags = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

constexpr int64_t kMaxFile = INT32_MAX; // what a device file can hold

// The folder part of a mount path: "/a/b" gives "/a", while "/a" has its only slash at 0 and gives
// "/" instead of an empty string.
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// pwrite may take fewer bytes than asked, so the loop moves on by what was taken; an interrupted
// call is repeated. The descriptor's own position is not used, so the caller must give the offset.
bool WriteAllAt(int fd, const char* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

} // namespace

// One open file, owned by m_open under its handle. dirty means the host copy holds something the
// device has not been sent; Upload clears it once a transfer has been tried, whether it worked or
// not. The destructor only closes the descriptor: removing a writer's spill file is left to
// Release.
struct MountFs::Open_ {
    std::string path;
    std::string hostFile; // the content while open; for a file only read, the kept copy's
    int fd = -1;
    bool writable = false;
    bool dirty = false;
    ~Open_() {
        if (fd >= 0)
            ::close(fd);
    }
};

MountFs::MountFs(CFileSys& dest, std::string root, std::string spillDir,
                 std::function<bool()> reconnect)
    : m_dest(dest), m_root(std::move(root)), m_spill(std::move(spillDir)),
      m_reconnect(std::move(reconnect)) {
    // DevicePath appends names straight to the root, and MarkTitlesPartial cuts the root off by
    // its length; both need the closing backslash to be there.
    if (m_root.empty() || m_root.back() != '\\')
        m_root += '\\';
}

// Nothing is uploaded here: a changed file has to be flushed or released before the MountFs goes.
MountFs::~MountFs() {
    m_open.clear();
    for (const auto& [path, kept] : m_kept)
        ::unlink(kept.hostFile.c_str());
}

// The mount's leading slash is dropped, since m_root already ends in a separator. With a root of
// "b:\", "/x/y" becomes "b:\x\y" and "/" becomes "b:\" itself.
std::string MountFs::DevicePath(const std::string& path) const {
    std::string out = m_root;
    for (size_t i = 1; i < path.size(); ++i)
        out += path[i] == '/' ? '\\' : path[i];
    return out;
}

// The path judged as the link sends it (every name, and the length), before anything is sent.
int MountFs::NameProblem(const std::string& path) const {
    const std::string device = DevicePath(path);
    // A path of exactly kMaxPath characters is already too long.
    if (device.size() >= kMaxPath)
        return -ENAMETOOLONG;
    return formats::CheckDevicePath(device) == formats::NameFault::none ? 0 : -EINVAL;
}

// Only a name directly in the root can match. Case is ignored and the last character is not
// compared, but the length must agree: for a list called "abcd", "ABCx" matches and "abc" does
// not.
bool MountFs::IsListFile(const std::string& path) const {
    if (Parent(path) != "/")
        return false;
    // The list, its side copy and its note differ from the list's name in the last character.
    const std::string list = TitleListName(), name = BaseName(path);
    return name.size() == list.size() &&
           strncasecmp(name.c_str(), list.c_str(), list.size() - 1) == 0;
}

// Turns the error in g_error into a negated errno and clears it, so it is called once for each
// failure. Losing the link also sets m_linkDown. Any message not named below becomes EIO, and a
// missing file is answered without a report, being an ordinary result of a lookup.
int MountFs::Failed() {
    const uint16_t message = ErrMessage(g_error.GetCode());
    int err = EIO;
    if (message == kStrNotResponding || message == kStrCommError || message == kStrCardRemoved) {
        m_linkDown = true; // the next call connects again
    } else if (g_error.GetCode() == kErrFileNotFound || message == kStrPathNotFound) {
        err = ENOENT;
    } else if (message == kStrDiskFull) {
        err = ENOSPC;
    } else if (message == kStrWriteProtected) {
        err = EACCES;
    }
    if (err != ENOENT)
        g_error.Report(true); // the system's own message on the terminal
    g_error.Clear();
    return -err;
}

// Does nothing while the link is up. After a failed attempt m_linkDown stays set, so the next
// operation tries again. Clearing the listings makes earlier Entry pointers dangle, so callers run
// this before they look anything up.
int MountFs::Reconnect() {
    if (!m_linkDown)
        return 0;
    if (!m_reconnect || !m_reconnect()) {
        Failed();
        return -EIO;
    }
    m_linkDown = false;
    m_listings.clear(); // the device may have changed while away
    return 0;
}

// The folder's entries, asked from the device once and then served from m_listings until something
// erases them. *out points into the map: it is valid only until that folder is erased or the
// listings are cleared. A listing that fails partway is not stored, so the next call starts
// afresh.
int MountFs::Listing(const std::string& folder, std::vector<Entry>** out) {
    auto it = m_listings.find(folder);
    if (it != m_listings.end()) {
        *out = &it->second;
        return 0;
    }
    std::vector<Entry> entries;
    const std::string device = DevicePath(folder);
    // The root already ends in a backslash and other folders do not; the prefix must have exactly
    // one before the entry's name.
    const std::string prefix = device.back() == '\\' ? device : device + '\\';
    const bool ok = ErrorScope([&] {
        for (int i = 0;; ++i) {
            // The path is set again on each turn, so that entry i is counted in this folder
            // whatever the turn before asked for. The index also counts the names skipped below.
            m_dest.SetPath(device.c_str());
            const char* found = m_dest.GetEntryName(i);
            if (!found)
                break;
            Entry e;
            e.name = found;
            // A name the cable cannot address cannot be reached through the mount.
            if (formats::CheckDeviceName(e.name) != formats::NameFault::none)
                continue;
            FileStamp stamp;
            m_dest.GetFileStamp((prefix + e.name).c_str(), &stamp);
            e.isDir = stamp.isDir != 0;
            e.readOnly = stamp.isReadOnly != 0;
            // A negative size would turn into a huge one when made unsigned, so it is shown as 0.
            e.size = static_cast<uint32_t>(std::max<int32_t>(stamp.size, 0));
            e.time = stamp.time;
            entries.push_back(e);
        }
    });
    if (!ok)
        return Failed();
    *out = &(m_listings[folder] = std::move(entries));
    return 0;
}

// An exact match wins at once; otherwise the first name that differs only in case is taken. With
// "Readme" and "README" listed, "README" finds the second and "readme" the first. The entry found
// belongs to the cached listing and lives no longer than it.
int MountFs::Find(const std::string& path, Entry** entry) {
    std::vector<Entry>* list = nullptr;
    if (const int r = Listing(Parent(path), &list))
        return r;
    const std::string name = BaseName(path);
    Entry* caseless = nullptr;
    for (Entry& e : *list) {
        if (e.name == name) {
            *entry = &e;
            return 0;
        }
        if (!caseless && strcasecmp(e.name.c_str(), name.c_str()) == 0)
            caseless = &e;
    }
    *entry = caseless;
    return caseless ? 0 : -ENOENT;
}

int MountFs::Look(const std::string& path, Entry** entry) {
    if (NameProblem(path))
        return -ENOENT; // the device cannot hold it, so it is not there
    if (const int r = Reconnect())
        return r;
    return Find(path, entry);
}

std::string MountFs::NewSpillFile() {
    // The counter goes up before use and never back, so a name is not given out twice by the same
    // MountFs; kSpillFlags would refuse one that exists.
    return m_spill + "/" + std::to_string(++m_spillCount);
}

int MountFs::GetAttr(const std::string& path, struct stat* st) {
    std::lock_guard<std::mutex> hold(m_lock);
    *st = {};
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    if (path == "/") {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (NameProblem(path))
        return -ENOENT; // the device cannot hold it, so it is not there
    if (const int r = Reconnect())
        return r;
    Entry* e = nullptr;
    // Only "not found" leads to the open files. A failure of the listing itself is returned
    // further down, so that a broken link does not look like a missing file.
    const int found = Find(path, &e);
    if (found == -ENOENT)
        for (const auto& [h, file] : m_open) // made here, not yet on the device
            if (file->path == path) {
                struct stat host {};
                ::fstat(file->fd, &host);
                st->st_mode = S_IFREG | 0644;
                st->st_nlink = 1;
                st->st_size = host.st_size;
                st->st_mtime = st->st_atime = st->st_ctime = host.st_mtime;
                return 0;
            }
    if (found)
        return found;
    const bool ro = e->readOnly || IsListFile(path);
    st->st_mode = e->isDir ? S_IFDIR | 0755 : S_IFREG | (ro ? 0444 : 0644);
    st->st_nlink = e->isDir ? 2 : 1;
    st->st_size = e->size;
    for (const auto& [h, file] : m_open) // a file being written shows its new size
        if (file->path == path && file->dirty) {
            struct stat host {};
            if (::fstat(file->fd, &host) == 0)
                st->st_size = host.st_size;
        }
    // Blocks are units of 512 bytes, rounded up: 1000 bytes give (1000 + 511) / 512 = 2, and an
    // empty file gives 0.
    st->st_blocks = (st->st_size + 511) / 512;
    st->st_mtime = st->st_atime = st->st_ctime = static_cast<time_t>(e->time);
    return 0;
}

int MountFs::ReadDir(const std::string& path, std::vector<Entry>* out) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (path != "/" && NameProblem(path))
        return -ENOENT;
    if (const int r = Reconnect())
        return r;
    std::vector<Entry>* list = nullptr;
    if (const int r = Listing(path, &list))
        return r;
    *out = *list;
    return 0;
}

// Fetches a file into a spill file and records it in m_kept, or returns the copy already there
// without touching the device. The record is made only after the whole file has arrived; a partial
// copy is unlinked, so m_kept never gains a cut file here.
int MountFs::Download(const std::string& path, const Entry& entry, Kept** kept) {
    auto it = m_kept.find(path);
    if (it != m_kept.end()) {
        *kept = &it->second;
        return 0;
    }
    const std::string host = NewSpillFile();
    HostFd out(::open(host.c_str(), kSpillFlags | O_WRONLY, 0600));
    if (!out.valid())
        return -errno;
    bool hostFailed = false;
    uint32_t got = 0;
    const bool ok = ErrorScope([&] {
        m_dest.SetPath(DevicePath(path).c_str());
        transfer::ReadFile(m_dest,
                           [&](const uint8_t* data, uint32_t count) {
                               // got is the offset for the next piece and moves only after a full
                               // write. Returning false asks the transfer to stop, and hostFailed
                               // remembers that the host was at fault, since the scope may still
                               // end without an error.
                               hostFailed = !WriteAllAt(
                                   out.get(), reinterpret_cast<const char*>(data), count, got);
                               if (!hostFailed)
                                   got += count;
                               return !hostFailed;
                           },
                           {});
    });
    if (!ok || hostFailed) {
        ::unlink(host.c_str());
        return ok ? -EIO : Failed();
    }
    (void)entry;
    Kept& k = m_kept[path];
    k.hostFile = host;
    *kept = &k;
    return 0;
}

// A reader shares the kept copy; a writer gets a spill file of its own, filled from the kept copy
// unless the open cuts the file. Read-only files and the list files are refused for writing before
// anything is downloaded.
int MountFs::Open(const std::string& path, int flags, uint64_t* handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    const bool writable = (flags & O_ACCMODE) != O_RDONLY;
    Entry* e = nullptr;
    if (const int r = Look(path, &e))
        return r;
    if (e->isDir)
        return -EISDIR;
    if (writable && (e->readOnly || IsListFile(path)))
        return -EACCES;
    auto file = std::make_unique<Open_>();
    file->path = path;
    file->writable = writable;
    // A cut makes the old content useless, so the download is skipped and kept stays null.
    const bool truncate = writable && (flags & O_TRUNC);
    Kept* kept = nullptr;
    if (!truncate)
        if (const int r = Download(path, *e, &kept))
            return r;
    if (!writable) {
        file->fd = ::open(kept->hostFile.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        // Written aside; the kept copy stays what the device holds until the upload.
        file->hostFile = NewSpillFile();
        file->fd = ::open(file->hostFile.c_str(), kSpillFlags | O_RDWR, 0600);
        if (file->fd >= 0 && kept) {
            HostFd in(::open(kept->hostFile.c_str(), O_RDONLY | O_CLOEXEC));
            char block[8192];
            off_t at = 0;
            ssize_t n;
            while (in.valid() && (n = ::read(in.get(), block, sizeof block)) > 0) {
                if (!WriteAllAt(file->fd, block, static_cast<size_t>(n), at))
                    return -EIO;
                at += n;
            }
        }
        // A cut must reach the device even if nothing is written afterwards. Without one, the file
        // becomes dirty only at the first write or truncate, so opening for writing and closing
        // again uploads nothing.
        file->dirty = truncate;
    }
    if (file->fd < 0)
        return -errno;
    *handle = m_nextHandle++;
    m_open[*handle] = std::move(file);
    return 0;
}

// Makes only a host file and a handle; the device sees the file at the first flush or release.
// Until then GetAttr finds it through m_open.
int MountFs::Create(const std::string& path, uint64_t* handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (const int r = NameProblem(path))
        return r;
    if (IsListFile(path))
        return -EACCES;
    if (const int r = Reconnect())
        return r;
    Entry* parent = nullptr;
    // The root is in no listing, so it is not looked up and is taken to be a folder.
    if (Parent(path) != "/") {
        if (const int r = Find(Parent(path), &parent))
            return r;
        if (!parent->isDir)
            return -ENOTDIR;
    }
    auto file = std::make_unique<Open_>();
    file->path = path;
    file->writable = true;
    file->dirty = true; // a new file goes to the device even when empty
    file->hostFile = NewSpillFile();
    file->fd = ::open(file->hostFile.c_str(), kSpillFlags | O_RDWR, 0600);
    if (file->fd < 0)
        return -errno;
    *handle = m_nextHandle++;
    m_open[*handle] = std::move(file);
    return 0;
}

int MountFs::Read(uint64_t handle, char* buffer, size_t size, int64_t offset) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_open.find(handle);
    if (it == m_open.end())
        return -EBADF;
    // The content is all on the host by now. Fewer bytes than asked, or 0, mean the end of the
    // file was reached.
    const ssize_t n = ::pread(it->second->fd, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int MountFs::Write(uint64_t handle, const char* buffer, size_t size, int64_t offset) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_open.find(handle);
    if (it == m_open.end() || !it->second->writable)
        return -EBADF;
    // The end of the write counts, not its start: at offset 2147483640, 7 bytes end at 2147483647
    // and pass, while 8 are refused.
    if (offset < 0 || offset + static_cast<int64_t>(size) > kMaxFile)
        return -EFBIG;
    if (!WriteAllAt(it->second->fd, buffer, size, offset))
        return -EIO;
    it->second->dirty = true;
    return static_cast<int>(size);
}

// With a handle, only the host copy is cut and the upload waits for the flush. Without one, the
// lock is not taken here, because Open, Flush and Release each take it and the mutex cannot be
// locked twice by one thread.
int MountFs::Truncate(const std::string& path, const uint64_t* handle, int64_t size) {
    if (size < 0 || size > kMaxFile)
        return -EFBIG;
    if (handle) {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_open.find(*handle);
        if (it == m_open.end() || !it->second->writable)
            return -EBADF;
        if (::ftruncate(it->second->fd, size) != 0)
            return -errno;
        it->second->dirty = true;
        return 0;
    }
    // Not open: as an open for writing, a cut and a close.
    uint64_t h = 0;
    // Size 0 opens with O_TRUNC and so avoids the download; any other size needs the present
    // content, which is cut or extended with zeros.
    if (const int r = Open(path, size == 0 ? O_WRONLY | O_TRUNC : O_RDWR, &h))
        return r;
    int r = Truncate(path, &h, size);
    const int flushed = Flush(h);
    Release(h);
    return r ? r : flushed;
}

// Clears the complete mark of each pack in the title list that holds the given file. Callers run
// it before they replace or remove the file, and stop if it fails, so the list does not go on
// calling a changed pack complete.
int MountFs::MarkTitlesPartial(const std::string& path) {
    std::vector<Entry>* rootList = nullptr;
    if (const int r = Listing("/", &rootList))
        return r;
    const std::string listName = TitleListName();
    const bool hasList = std::any_of(rootList->begin(), rootList->end(), [&](const Entry& e) {
        return strcasecmp(e.name.c_str(), listName.c_str()) == 0;
    });
    if (!hasList)
        return 0;
    // Items are compared by path below the root, with backslashes and without regard to case:
    // under "b:\", "/x/y" is sought as "x\y".
    const std::string rel = DevicePath(path).substr(m_root.size());
    CItlFile list;
    bool changed = false;
    const bool ok = ErrorScope([&] {
        m_dest.SetPath(m_root.c_str());
        list.Load(&m_dest);
        for (int p = 0; p < list.GetPackCount(); ++p) {
            CItlPack* pack = list.GetPack(p);
            for (int i = 0; i < pack->GetItemCount(); ++i) {
                const CItlItem* item = pack->GetItem(i);
                if (item->IsSafe() && !item->IsDir() && pack->IsComplete() &&
                    strcasecmp(item->GetPath(), rel.c_str()) == 0) {
                    pack->SetComplete(false);
                    changed = true;
                }
            }
        }
        // The list is written back only if a mark changed, so a file that no complete pack
        // mentions costs a read but no write.
        if (changed) {
            m_dest.SetPath(m_root.c_str());
            list.Save(&m_dest);
        }
    });
    // This frees the root's entries, so an Entry pointer a caller got from the root must not be
    // used after this call.
    m_listings.erase("/"); // the list's size and perhaps a side copy changed
    return ok ? 0 : Failed();
}

// Sends the whole host copy, however little of it changed. The caller holds the lock and has
// reconnected.
int MountFs::Upload(Open_& file) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return -errno;
    if (st.st_size > kMaxFile)
        return -EFBIG;
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    Entry* existing = nullptr;
    if (Find(file.path, &existing) == 0 && existing)
        if (const int r = MarkTitlesPartial(file.path))
            return r;
    const std::string device = DevicePath(file.path);
    bool hostFailed = false;
    const bool ok = ErrorScope([&] {
        m_dest.SetPath(device.c_str());
        uint32_t sent = 0;
        transfer::WriteFile(
            m_dest, size,
            [&](uint8_t* data, uint32_t count) {
                const ssize_t n = ::pread(file.fd, data, count, static_cast<off_t>(sent));
                // The size was announced before the first block, so a short read cannot simply end
                // the file early; throwing stops the transfer.
                if (n != static_cast<ssize_t>(count)) {
                    hostFailed = true;
                    g_error.ThrowError(kErrFileGeneric); // the copy being written went short
                }
                sent += count;
            },
            {});
    });
    // What the device holds now is no longer known for sure: list the folder again.
    m_listings.erase(Parent(file.path));
    // The copy fetched earlier is dropped on success and failure alike, as it no longer matches
    // the device. Readers that have it open can read on, because an unlinked file lives until its
    // last descriptor closes.
    auto kept = m_kept.find(file.path);
    if (kept != m_kept.end()) {
        ::unlink(kept->second.hostFile.c_str());
        m_kept.erase(kept);
    }
    if (!ok || hostFailed) {
        // The writer is told; the close does not try again behind its back. A copy that
        // stopped early leaves no partial file behind.
        file.dirty = false;
        // Failed has to run before the test of m_linkDown below: it is what notices a lost link,
        // and over a lost link no removal is tried.
        int err = ok ? -EIO : Failed();
        if (err != -ENOSPC) // a block the device refused is a failed write, whatever it said
            err = -EIO;
        if (!m_linkDown)
            QuietScope([&] { m_dest.RemoveFile(device.c_str()); });
        g_error.Clear();
        return err;
    }
    file.dirty = false;
    // The content written is what the device now holds: kept for reading.
    Kept& k = m_kept[file.path];
    k.hostFile = NewSpillFile();
    // A hard link gives the same content a second name without copying, so Release can unlink the
    // writer's name and the kept one remains. If the link cannot be made, the record is dropped
    // and the next open downloads the file.
    if (::link(file.hostFile.c_str(), k.hostFile.c_str()) != 0)
        m_kept.erase(file.path);
    return 0;
}

// Uploads a changed file and gives the writer the result. A file that was only read, or was
// already sent, returns 0 without using the link.
int MountFs::Flush(uint64_t handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_open.find(handle);
    if (it == m_open.end())
        return -EBADF;
    if (!it->second->dirty)
        return 0;
    if (const int r = Reconnect())
        return r;
    return Upload(*it->second);
}

int MountFs::Release(uint64_t handle) {
    int r = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_open.find(handle);
        if (it == m_open.end())
            return -EBADF;
        // Usually Flush has already sent the file and dirty is false; this catches changes that no
        // flush has delivered.
        if (it->second->dirty && Reconnect() == 0)
            r = Upload(*it->second);
        // Only a writer has a hostFile set. For a reader it is empty, so the kept copy it read
        // from stays for the next open.
        if (!it->second->hostFile.empty())
            ::unlink(it->second->hostFile.c_str());
        m_open.erase(it);
    }
    return r;
}

int MountFs::MakeDir(const std::string& path) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (const int r = NameProblem(path))
        return r;
    if (const int r = Reconnect())
        return r;
    Entry* e = nullptr;
    if (Find(path, &e) == 0)
        return -EEXIST;
    const std::string device = DevicePath(path);
    if (!ErrorScope([&] { m_dest.MakeDir(device.c_str()); }))
        return Failed();
    m_listings.erase(Parent(path));
    // Indexing the map stores an empty listing, so looking into the new folder needs no question
    // to the device.
    m_listings[path]; // a new folder is empty
    return 0;
}

int MountFs::RemoveDir(const std::string& path) {
    std::lock_guard<std::mutex> hold(m_lock);
    Entry* e = nullptr;
    if (const int r = Look(path, &e))
        return r;
    if (!e->isDir)
        return -ENOTDIR;
    std::vector<Entry>* inside = nullptr;
    if (const int r = Listing(path, &inside))
        return r;
    if (!inside->empty())
        return -ENOTEMPTY;
    const std::string device = DevicePath(path);
    if (!ErrorScope([&] { m_dest.RemoveDir(device.c_str()); }))
        return Failed();
    // The folder's own listing goes too; otherwise a folder made later under the same name by
    // other means would show the old one.
    m_listings.erase(path);
    m_listings.erase(Parent(path));
    return 0;
}

int MountFs::Unlink(const std::string& path) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (IsListFile(path))
        return -EACCES;
    Entry* e = nullptr;
    if (const int r = Look(path, &e))
        return r;
    if (e->isDir)
        return -EISDIR;
    if (e->readOnly)
        return -EACCES;
    // The entry has been checked by now and is not used again, since this call may free the root's
    // listing.
    if (const int r = MarkTitlesPartial(path))
        return r;
    const std::string device = DevicePath(path);
    if (!ErrorScope([&] { m_dest.RemoveFile(device.c_str()); }))
        return Failed();
    // The listing and the kept copy are dropped only after the device has removed the file; a
    // failed removal leaves both as they were.
    m_listings.erase(Parent(path));
    auto kept = m_kept.find(path);
    if (kept != m_kept.end()) {
        ::unlink(kept->second.hostFile.c_str());
        m_kept.erase(kept);
    }
    return 0;
}

int MountFs::Chmod(const std::string& path, mode_t mode) {
    struct stat st {};
    // GetAttr takes the lock itself, so it must not be held here.
    if (const int r = GetAttr(path, &st))
        return r;
    // The device knows only read-only, which the cable cannot set: a file keeps whether its
    // owner may write; the rest of the bits mean nothing there and are taken as asked.
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == (mode & S_IWUSR))
        return 0;
    // Reached when the owner's write bit would change: 0444 to 0644 is refused, while 0644 to 0755
    // is accepted above.
    return -EPERM;
}

} // namespace mount
