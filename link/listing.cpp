// The list-directory command: every folder the walk touches is listed once, and kept in the
// listing cache.
#include "feedback/app_exception.h"
#include "link/command_argument.h"
#include "link/device_commands.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/link_port.h"
#include "link/listing_cache.h"
#include "link/listing_parser.h"
#include "platform/tick.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace wexon {

void CDeviceCommands::ReadListingLine(uint32_t started, uint32_t bytesBefore) {
    const uint32_t lineWait = m_link.Timeout();
    if (lineWait == 0) {
        m_link.ReadReply(m_szReply);
        return;
    }
    const uint64_t allowed =
        lineWait + uint64_t{m_link.BytesIn() - bytesBefore} * kListingMsPerByte;
    const uint32_t spent = platform::GetTickCount() - started;
    if (spent >= allowed)
        g_error.ThrowError(kErrNotResponding);
    // The line's wait ends no later than the listing's; the caller's wait comes back after.
    struct Restore {
        CLinkPort& link;
        uint32_t wait;
        ~Restore() { link.SetTimeout(wait); }
    } restore{m_link, lineWait};
    m_link.SetTimeout(static_cast<uint32_t>(std::min<uint64_t>(lineWait, allowed - spent)));
    m_link.ReadReply(m_szReply);
}

void CDeviceCommands::ListDirectory(const char* directory) {
    if (directory == nullptr)
        directory = "";
    if (m_cache.Select(directory))
        return;
    // Refused before anything is sent: what was listed still stands.
    const std::string command = PathCommand("LM", directory);
    CListingCache::Entries entries;
    // A listing changes nothing on the device: the free space it told before still holds.
    const bool freeHeld = FreeAnswerHolds();
    const bool ok = ErrorScope([&] {
        m_link.PutString(command.c_str());
        m_link.PutByte(kCommandEnd);
        const uint32_t started = platform::GetTickCount();
        const uint32_t bytesBefore = m_link.BytesIn();
        for (int lines = 0;; ++lines) {
            if (lines == kMaxListLines)
                g_error.ThrowError(kErrMalformedListing);
            ReadListingLine(started, bytesBefore);
            const uint32_t code = ErrorReplyCode(m_szReply);
            if (code == kErrNotFoundAnswer)
                continue; // "File not found.": an empty folder
            if (code != 0) {
                // Read up to the acknowledgement first, so it does not answer the next
                // command.
                m_link.WaitAckKeepingError();
                g_error.ThrowError(code);
            }
            const size_t length = std::strlen(m_szReply);
            if (length > 0 && m_szReply[length - 1] == ';')
                continue;
            const std::string_view reply = m_szReply;
            if (reply.starts_with(kAckLine))
                break;
            if (reply.starts_with(kNakLine) || reply.starts_with(kExitLine))
                g_error.ThrowError(kErrProtocol);
            if (reply.starts_with("Directory"))
                continue;
            auto entry = std::make_unique<CDirInfo>();
            const uint32_t failure = ParseListingEntry(m_szReply, *entry);
            if (failure != 0)
                g_error.ThrowError(failure);
            entries.push_back(std::move(entry));
        }
    });
    if (!ok) {
        // The device's own answer leaves the other folders' listings standing; anything
        // else leaves nothing cached.
        m_cache.AfterListingFailed(g_error.GetCode());
        g_error.ThrowIfError();
        return;
    }
    m_cache.Store(directory, std::move(entries));
    if (freeHeld)
        KeepFreeAnswer();
}

} // namespace wexon
