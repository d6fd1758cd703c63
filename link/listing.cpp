// The list-directory command and the cache of one listing.
#include "feedback/app_exception.h"
#include "link/link_constants.h"
#include "link/listing_parser.h"
#include "link/path_case.h"
#include "link/remote_file_sys.h"
#include "platform/format.h"

#include <cstring>
#include <memory>
#include <string>

using namespace wexon;

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

void CRemoteFileSys::ClearDirCache() {
    for (size_t i = m_entries.size(); i > 0; --i)
        delete m_entries[i - 1];
    m_entries.clear();
    m_szCachedDir[0] = '\0';
}

void CRemoteFileSys::ListDirectory(const char* directory) {
    if (directory == nullptr)
        directory = "";
    if (m_szCachedDir[0] != '\0' && std::strcmp(m_szCachedDir, directory) == 0)
        return;
    std::unique_ptr<CDirInfo> entry;
    const bool ok = ErrorScope([&] {
        ClearDirCache();
        std::string command = "\x1b"
                              "LM";
        command += LowerPath(directory);
        PutString(command.c_str());
        PutByte(kCommandEnd);
        for (int lines = 0;; ++lines) {
            if (lines == kMaxListLines)
                g_error.ThrowError(ErrCode(74, 123));
            ReadReply(m_szReply);
            const uint32_t code = ErrorReplyCode(m_szReply);
            if (code == ErrCode(73, 87))
                continue; // "File not found.": an empty folder
            if (code != 0) {
                // Read up to the acknowledgement first, so it does not answer the next
                // command; a failure on the way does not replace the device's error.
                const uint32_t saved = g_error.GetCode();
                try {
                    WaitAck();
                } catch (...) {
                    g_error.m_code = saved;
                }
                g_error.ThrowError(code);
            }
            const size_t length = std::strlen(m_szReply);
            if (length > 0 && m_szReply[length - 1] == ';')
                continue;
            if (StartsWith(m_szReply, kAckLine))
                break;
            if (StartsWith(m_szReply, kNakLine) || StartsWith(m_szReply, kExitLine))
                g_error.ThrowError(ErrCode(74, 126));
            if (StartsWith(m_szReply, "Directory"))
                continue;
            entry = std::make_unique<CDirInfo>();
            const uint32_t failure = ParseListingEntry(m_szReply, *entry);
            if (failure != 0)
                g_error.ThrowError(failure);
            m_entries.push_back(entry.release());
        }
        platform::CopyBounded(m_szCachedDir, directory);
    });
    if (!ok) {
        ClearDirCache();
        g_error.ThrowIfError();
    }
}
