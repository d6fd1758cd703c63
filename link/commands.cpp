// The device's text commands and how their answers are judged.
#include "feedback/app_exception.h"
#include "link/command_argument.h"
#include "link/device_commands.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/link_port.h"
#include "link/listing_cache.h"
#include "link/listing_parser.h"
#include "link/path_case.h"
#include "platform/ansi_case.h"

#include <cstring>
#include <string>
#include <string_view>

namespace wexon {

std::string LowerPath(const char* path) {
    return platform::AnsiLower(path != nullptr ? path : "");
}

CDeviceCommands::CDeviceCommands(CLinkPort& link, CListingCache& cache)
    : m_link(link), m_cache(cache) {}

void CDeviceCommands::CheckErrorReply(const char* line) {
    const uint32_t code = ErrorReplyCode(line);
    if (code != 0)
        g_error.ThrowError(code);
}

bool CDeviceCommands::DoCommand(const char* command) {
    try {
        m_link.PutString(command);
        m_link.PutByte(kCommandEnd);
        m_link.ReadReply(m_szReply);
        const uint32_t code = ErrorReplyCode(m_szReply);
        if (code != 0) {
            // The device still closes an error with its acknowledgement: read it now, or it
            // would be taken for the next command's answer.
            m_link.WaitAckKeepingError();
            g_error.ThrowError(code);
        }
        m_link.WaitAck();
    } catch (...) {
        m_cache.AfterFailure(g_error.GetCode());
        throw;
    }
    return true;
}

bool CDeviceCommands::GetCurrentDir(char* buffer, int size) {
    DoCommand("\x1b"
              "CD");
    const size_t length = std::strlen(m_szReply);
    if (length == 0 || m_szReply[length - 1] != ';')
        g_error.ThrowError(kErrCurrentDir);
    const size_t keep = length >= 2 ? length - 2 : 0;
    if (buffer != nullptr && size > 0) {
        const size_t n =
            keep < static_cast<size_t>(size - 1) ? keep : static_cast<size_t>(size - 1);
        std::memcpy(buffer, m_szReply, n);
        buffer[n] = '\0';
    }
    return true;
}

uint32_t CDeviceCommands::GetDriveFree(char drive) {
    const char letter =
        (drive >= 'A' && drive <= 'Z') ? static_cast<char>(drive - 'A' + 'a') : drive;
    // Asked again with no command in between (a check, then the room for an install), the
    // device's answer cannot have changed.
    if (letter != 0 && m_freeDrive == letter && FreeAnswerHolds())
        return m_freeBytes;
    const char drivePath[] = {letter, ':', '\0'};
    const std::string command = letter != 0 ? PathCommand("FS", drivePath)
                                            : std::string("\x1b"
                                                          "FS"); // the current drive
    DoCommand(command.c_str());
    uint32_t freeBytes = 0;
    if (!ParseFreeSpace(m_szReply, &freeBytes)) {
        // No card in the slot: whatever was listed of it is gone.
        m_cache.Clear();
        const char text[2] = {drive, '\0'};
        g_error.Set(kErrNoCard, 0, text);
        g_error.ThrowIfError();
        return 0;
    }
    m_freeDrive = letter;
    m_freeBytes = freeBytes;
    KeepFreeAnswer();
    return freeBytes;
}

char CDeviceCommands::GetDriveLetter(unsigned index) {
    if (index >= sizeof m_szDrives)
        return 0;
    if (index == 0) {
        // The drives are asked for when a destination is chosen: a card may have come or
        // gone, so nothing listed before is trusted.
        m_cache.Clear();
        std::memset(m_szDrives, 0, sizeof m_szDrives);
        m_link.PutString("\x1b"
                         "AD");
        m_link.PutByte(kCommandEnd);
        size_t next = 0;
        for (int lines = 0;; ++lines) {
            if (lines == kMaxListLines)
                g_error.ThrowError(kErrProtocol);
            m_link.ReadReply(m_szReply);
            const std::string_view reply = m_szReply;
            if (reply.starts_with(kAckLine) || reply.starts_with(kNakLine) ||
                reply.starts_with(kExitLine))
                break;
            const char letter = ParseDriveLine(m_szReply);
            // Only 26 letters can be stored; further lines are read and ignored.
            if (letter != 0 && next < sizeof m_szDrives)
                m_szDrives[next++] = letter;
        }
    }
    return m_szDrives[index];
}

void CDeviceCommands::SendPathCommand(const char* letters, const char* path) {
    const std::string text = PathCommand(letters, path); // refused before anything is sent
    try {
        DoCommand(text.c_str());
    } catch (...) {
        // A failure of any other kind has dropped everything already.
        m_cache.Refused(path, g_error.GetCode());
        throw;
    }
}

bool CDeviceCommands::FreeAnswerHolds() const {
    return m_freeDrive != 0 && m_freeAt == m_link.CommandsSent() && m_freeDrops == m_cache.Drops();
}

void CDeviceCommands::KeepFreeAnswer() {
    m_freeAt = m_link.CommandsSent();
    m_freeDrops = m_cache.Drops();
}

void CDeviceCommands::ChangePath(PathChange change, const char* path) {
    struct Command {
        const char* letters;
        const char* done; // how the device's answer starts when it did it
        uint32_t failure;
    };
    static constexpr Command kCommands[] = {
        {"RF", "File Removed", kErrRemoveFile},
        {"RD", "Directory Removed", kErrRemoveDir},
        {"MD", "Directory Made", kErrMakeDir},
    };
    const Command& command = kCommands[static_cast<int>(change)];
    SendPathCommand(command.letters, path);
    if (!std::string_view(m_szReply).starts_with(command.done)) {
        m_cache.Clear(); // an answer this program does not know: nothing listed is sure
        g_error.ThrowError(command.failure);
    }
    if (change == PathChange::makeDir)
        m_cache.NewFolder(path);
    else
        m_cache.Removal(path, change == PathChange::removeDir);
}

} // namespace wexon
