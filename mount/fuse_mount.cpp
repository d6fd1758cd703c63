// Hands FUSE requests to a MountFs and runs the session that delivers them. Serve passes its
// MountFs to the library as private data, and the callbacks fetch it back through Fs(). Results
// are zero, a byte count or a negated errno, as the library expects. Open and Create store
// MountFs's handle number in fi->fh, which the later calls on that open file bring back. Serve
// builds the session, mounts, loops, then undoes those steps in reverse.
#define FUSE_USE_VERSION 35
#include "mount/fuse_mount.h"

#include "mount/mount_fs.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fuse.h>

namespace mount {

namespace {

// The context exists only while the library is running a callback, so this must not be called from
// Serve itself.
MountFs& Fs() {
    return *static_cast<MountFs*>(fuse_get_context()->private_data);
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
    // An open that cuts the file tells so itself, so that no empty upload comes first.
    if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC)
        conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    cfg->use_ino = 0;
    // The library takes the returned pointer as the private data of all later requests; returning
    // null here would leave Fs() dereferencing null.
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    return Fs().GetAttr(path, st);
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    std::vector<Entry> entries;
    if (const int r = Fs().ReadDir(path, &entries))
        return r;
    // An offset of 0 makes the library collect the whole folder itself, so the offset argument is
    // ignored and one call lists everything. A nonzero answer from fill means its buffer takes no
    // more.
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const Entry& e : entries)
        if (fill(buf, e.name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    uint64_t h = 0;
    const int r = Fs().Open(path, fi->flags, &h);
    fi->fh = h;
    return r;
}

int Create(const char* path, mode_t, fuse_file_info* fi) {
    uint64_t h = 0;
    const int r = Fs().Create(path, &h);
    fi->fh = h;
    return r;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    return Fs().Read(fi->fh, buf, size, offset);
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    return Fs().Write(fi->fh, buf, size, offset);
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    // Without an open file, MountFs gets a null handle and does its own open, cut and close. A
    // pointer to 0 would instead be looked up as a handle.
    const uint64_t h = fi ? fi->fh : 0;
    return Fs().Truncate(path, fi ? &h : nullptr, size);
}

int Flush(const char*, fuse_file_info* fi) {
    return Fs().Flush(fi->fh);
}

int Release(const char*, fuse_file_info* fi) {
    return Fs().Release(fi->fh);
}

int Fsync(const char*, int, fuse_file_info* fi) {
    return Fs().Flush(fi->fh);
}

int MakeDir(const char* path, mode_t) {
    return Fs().MakeDir(path);
}

int RemoveDir(const char* path) {
    return Fs().RemoveDir(path);
}

int Unlink(const char* path) {
    return Fs().Unlink(path);
}

// The device cannot rename: file managers then copy and remove.
int Rename(const char*, const char*, unsigned) {
    return -EXDEV;
}

int NoLinks(const char*, const char*) {
    return -EPERM;
}

int Chmod(const char* path, mode_t mode, fuse_file_info*) {
    return Fs().Chmod(path, mode);
}

int Chown(const char*, uid_t, gid_t, fuse_file_info*) {
    return -EPERM;
}

// The device keeps its own times: a time set is taken as asked and not kept.
int Utimens(const char* path, const timespec*, fuse_file_info*) {
    // The attributes are thrown away; the call is made for its result, so that a missing path
    // still answers ENOENT.
    struct stat st {};
    return Fs().GetAttr(path, &st);
}

fuse_operations Operations() {
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.truncate = Truncate;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.mkdir = MakeDir;
    ops.rmdir = RemoveDir;
    ops.unlink = Unlink;
    ops.rename = Rename;
    ops.symlink = NoLinks;
    ops.link = NoLinks;
    ops.chmod = Chmod;
    ops.chown = Chown;
    ops.utimens = Utimens;
    return ops;
}

} // namespace

int Serve(MountFs& fs, const std::string& folder, std::string* problem) {
    const fuse_operations ops = Operations();
    char name[] = "trellan";
    char opt[] = "-o";
    char options[] = "fsname=trellan,subtype=trellan";
    char* argv[] = {name, opt, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    // Only the address of fs is kept, so it must outlive the session, which ends at fuse_destroy.
    fuse* f = fuse_new(&args, &ops, sizeof ops, &fs);
    if (!f) {
        *problem = "the FUSE session could not be made";
        return -1;
    }
    if (fuse_mount(f, folder.c_str()) != 0) {
        *problem = "FUSE could not mount there (is /dev/fuse there, and fusermount3?)";
        fuse_destroy(f);
        return -1;
    }
    // The session's handlers end the loop, which unmounts; they only go where none is, so
    // the program's own are set aside until it ends.
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    // Filled in the order of kSignals and put back by the same index, after the session has
    // removed its own handlers.
    struct sigaction saved[3];
    struct sigaction none {};
    none.sa_handler = SIG_DFL;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &none, &saved[i]);
    fuse_session* session = fuse_get_session(f);
    fuse_set_signal_handlers(session);
    fuse_loop(f); // ends with the unmount, or a signal's number; either is the mount's end
    fuse_remove_signal_handlers(session);
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &saved[i], nullptr);
    fuse_unmount(f);
    fuse_destroy(f);
    return 0;
}

} // namespace mount
