/*
 * Moves a file's bytes between a file system object and the host, one block at a time. ReadFile
 * and WriteFile run the loops against callbacks, and Download and Upload supply callbacks that use
 * a host descriptor. The caller sets the path on the file system first and remains the one to
 * close the descriptor. A cancel is looked for after each block and reported in the result, while
 * other failures are thrown.
 */
#include "transfer/copy.h"

#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/exceptions.h"
#include "platform/run_state.h"
#include "transfer/host_tree.h"

#include <cerrno>

namespace transfer {

namespace {

// After a block: the progress, one pass of the pump, and whether a cancel came.
bool Moved(uint32_t bytes, const Progress& progress) {
    // Gets the size of this block, not the running total.
    if (progress)
        progress(bytes);
    platform::g_run.PumpMessages();
    return platform::g_run.IsCancelRequested();
}

} // namespace

Copied ReadFile(CFileSys& fs, const BlockSink& take, const Progress& progress) {
    Copied copied;
    try {
        fs.Open(false, kReadSize);
        uint8_t block[kBlock];
        for (;;) {
            const uint32_t n = fs.Read(block, sizeof block);
            if (n == 0)
                break;
            // A refused block is not counted in bytes.
            if (!take(block, n)) {
                copied.stopped = true;
                break;
            }
            copied.bytes += n;
            if (Moved(n, progress)) {
                copied.cancelled = true;
                break;
            }
        }
    } catch (...) {
        fs.Close();
        throw;
    }
    fs.Close();
    return copied;
}

Copied WriteFile(CFileSys& fs, uint32_t size, const BlockSource& give, const Progress& progress) {
    Copied copied;
    try {
        fs.Open(true, size);
        uint8_t block[kBlock];
        while (copied.bytes < size) {
            // The last block may be short: 10 bytes in blocks of 4 would go as 4, 4 and 2.
            const uint32_t want = size - copied.bytes < kBlock ? size - copied.bytes : kBlock;
            give(block, want);
            const uint32_t written = fs.Write(block, want);
            // A short write counts as a full disk unless a cancel is pending; then what was
            // written is counted and the loop ends below.
            if (written < want && !platform::g_run.IsCancelRequested())
                throw CFileException(CFileException::diskFull);
            copied.bytes += written;
            if (Moved(written, progress)) {
                copied.cancelled = true;
                break;
            }
        }
    } catch (...) {
        fs.Close();
        throw;
    }
    // A file written whole is only known to be there once its close has gone through.
    if (copied.bytes == size)
        fs.CloseChecked();
    else
        fs.Close();
    return copied;
}

Copied Download(CFileSys& dest, int fd, const Progress& progress) {
    return ReadFile(
        dest,
        [fd](const uint8_t* data, uint32_t count) {
            // The throw passes through ReadFile's catch, which closes the device file on the way.
            if (!WriteAllTo(fd, data, count))
                ThrowHostError(errno);
            return true;
        },
        progress);
}

Copied Upload(CDestFileSys& dest, int fd, uint32_t size, const Progress& progress, bool& partLeft) {
    partLeft = false;
    Copied copied;
    bool opened = false;
    const bool ok = ErrorScope([&] {
        copied = WriteFile(
            dest, size,
            [&](uint8_t* data, uint32_t count) {
                // WriteFile opens before it asks for a block, so reaching this proves the open
                // succeeded. With size 0 it is never reached, hence the separate test below.
                opened = true;
                if (ReadUpTo(fd, data, count) != count) // the host file shrank under us
                    ThrowHostError(EIO);
            },
            progress);
    });
    // The file was opened once the first block is asked for: before that nothing is there.
    if ((!ok || copied.cancelled) && (opened || size == 0) && dest.IsRemote()) {
        // Delete may set g_error itself, so the first failure is put aside and restored, and
        // ThrowIfError reports that one.
        const CAppException failure = g_error;
        g_error.Clear();
        partLeft = !dest.Delete(false, false);
        g_error = failure;
    }
    g_error.ThrowIfError();
    return copied;
}

} // namespace transfer
