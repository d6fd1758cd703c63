/*
 * Keeps one record of the current error, g_error, and turns errno values and caught exceptions
 * into its codes. The first error recorded holds until the record is cleared or its code restored;
 * later ones are dropped. An errno value becomes a file cause, the cause a code, and the code goes
 * into the record through Set. SetAndThrow throws a copy of the record, and Report shows it once
 * for each time it is set.
 */
#include "feedback/app_exception.h"

#include "feedback/feedback_errors.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <cerrno>
#include <new>

CAppException g_error;

namespace {
// The pump stays still while the error record holds a code.
bool ErrorPending() {
    return g_error.GetCode() != 0;
}
// The comma expression registers the query during static initialization. g_error is defined above
// in the same file, so it is already constructed by then.
const bool g_pumpWatchesErrors = (platform::SetErrorPendingQuery(ErrorPending), true);
} // namespace

// Several errno values share one cause, and one not listed becomes generic. SetFromOsError takes
// ENOMEM out before it calls this.
int CFileException::OsErrorToCause(int osError) {
    switch (osError) {
    case EPERM:
    case EACCES:
    case EROFS: // a card mounted read-only is a write-protected card
        return accessDenied;
    case ENOENT:
    case ENFILE:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EIO:
    case EINVAL:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return hardIO;
    case EBADF:
        return invalidFile;
    case EMFILE:
        return tooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    case EDEADLK:
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    default:
        return generic;
    }
}

void CAppException::Set(uint32_t code, int severity, const char* text1, const char* text2,
                        uint16_t helpContext) {
    // The first error wins, so a follow-on failure cannot hide its cause. kKeepCode passes this
    // check but is not stored as a code.
    if (m_code != 0 && code != kKeepCode)
        return;
    if (code != kKeepCode)
        m_code = code;
    m_severity = static_cast<int16_t>(severity);
    m_helpContext = helpContext;
    platform::CopyBounded(m_szText1, text1);
    platform::CopyBounded(m_szText2, text2);
    // New texts make the record count as unshown, so Report can show it again.
    m_bShown = 0;
}

void CAppException::SetAndThrow(uint32_t code, int severity, const char* text1, const char* text2,
                                uint16_t helpContext) {
    if (code != 0)
        Set(code, severity, text1, text2, helpContext);
    // What is thrown is the record, not the argument: if number 70 is already recorded and this
    // call brings 46, the exception carries 70. With code 0 and an empty record nothing is thrown.
    if (m_code != 0)
        throw CAppException(*this);
}

void CAppException::SetFromOsError(int osError, const char* text1, const char* text2,
                                   uint16_t helpContext) {
    if (osError == 0)
        return;
    if (osError == ENOMEM) {
        Set(kErrOutOfMemory, 0, text1, text2, helpContext);
        return;
    }
    // The kKeepCode call below would replace the texts of an earlier error, so an occupied record
    // ends the call here.
    if (m_code != 0)
        return;
    // This records the code without texts, and the next call adds them under that code. ENOSPC,
    // for example, gives cause diskFull (13) and then kErrDiskFull, number 70.
    ReportException(CFileException(CFileException::OsErrorToCause(osError), osError));
    Set(kKeepCode, 0, text1, text2, helpContext);
}

// The saved code goes too, so a RestoreCode() after this brings back 0, not an older error.
void CAppException::Clear() {
    m_code = 0;
    m_severity = 0;
    m_bShown = 0;
    m_helpContext = 0;
    m_szText1[0] = '\0';
    m_szText2[0] = '\0';
    m_savedCode = 0;
}

uint32_t CAppException::CodeForFileCause(int cause) {
    switch (cause) {
    case CFileException::generic:
        return kErrFileGeneric;
    case CFileException::fileNotFound:
        return kErrFileNotFound;
    case CFileException::badPath:
        return kErrPathNotFound;
    case CFileException::tooManyOpenFiles:
        return kErrTooManyOpenFiles;
    case CFileException::accessDenied:
        return kErrWriteProtected;
    case CFileException::invalidFile:
        return kErrInvalidFile;
    case CFileException::removeCurrentDir:
        return kErrRemoveCurrentDir;
    case CFileException::directoryFull:
        return kErrDirectoryFull;
    case CFileException::badSeek:
        return kErrBadSeek;
    case CFileException::hardIO:
        return kErrCardRemoved;
    case CFileException::sharingViolation:
        return kErrSharingViolation;
    case CFileException::lockViolation:
        return kErrLockViolation;
    case CFileException::diskFull:
        return kErrDiskFull;
    case CFileException::endOfFile:
        return kErrEndOfFile;
    // Cause none (0) ends here as well; generic has its own code above.
    default:
        return kErrUnknownFileCause;
    }
}

uint32_t CAppException::CodeForException(const std::exception& e) {
    // SetAndThrow recorded the error before throwing, so 0 tells ReportException to leave the
    // record alone.
    if (dynamic_cast<const CAppException*>(&e))
        return 0;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return kErrOutOfMemory;
    if (auto* fe = dynamic_cast<const CFileException*>(&e))
        return CodeForFileCause(fe->m_cause);
    if (dynamic_cast<const CNotSupportedException*>(&e))
        return kErrNotSupported;
    if (dynamic_cast<const CArchiveException*>(&e))
        return kErrArchive;
    if (dynamic_cast<const CResourceException*>(&e))
        return kErrResource;
    if (dynamic_cast<const CUserException*>(&e))
        return kErrUser;
    return kErrUnknownException;
}

void CAppException::ReportException(const std::exception& e) {
    uint32_t code = CodeForException(e);
    if (code != 0)
        Set(code, 0, nullptr, nullptr, 0);
}

void CAppException::ReportException(const std::exception_ptr& e) {
    if (!e)
        return;
    // Rethrowing recovers the exception's type from the pointer. Something thrown that is not a
    // std::exception still leaves a code.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        ReportException(ex);
    } catch (...) {
        Set(kErrUnknownException, 0, nullptr, nullptr, 0);
    }
}

void CAppException::Report(bool clearAfter) {
    if (m_code == 0 || m_bShown)
        return;
    ui::Icon icon = ui::Icon::Exclamation;
    uint16_t caption = kStrErrorCaption;
    if (m_severity == sevWarning) {
        icon = ui::Icon::Information;
        caption = kStrWarningCaption;
    } else if (m_severity == sevFatal) {
        icon = ui::Icon::Stop;
        caption = kStrFatalCaption;
    }
    // Marked before the message runs, so a Report reached while it is open returns at once instead
    // of opening a second one.
    m_bShown = 1;
    const int16_t savedHold = platform::g_run.m_nHold;
    platform::g_run.m_nHold = 0;

    // The number fills the first empty text, unless the message quotes that text as a name
    // ("Specified Path '%1' does not exist."): a number is no path.
    const bool namesText1 = res::String(ErrMessage(m_code)).find("'%1'") != std::string::npos;
    // With both texts empty, kErrDiskFull puts "70" in text 1; if text 1 holds a name, "70" goes
    // to text 2.
    if (m_szText1[0] == '\0' && !namesText1)
        platform::FormatInto(m_szText1, "%d", ErrNumber(m_code));
    else if (m_szText1[0] != '\0' && m_szText2[0] == '\0')
        platform::FormatInto(m_szText2, "%d", ErrNumber(m_code));

    // A report with a help context offers Help beside OK.
    const ui::Buttons buttons{kStrOk, m_helpContext ? kStrHelp : uint16_t{0}};
    ui::RunMessage(ui::MessageBox(caption, icon, buttons, m_helpContext, ErrMessage(m_code),
                                  std::string(m_szText1), std::string(m_szText2)));

    platform::g_run.m_nHold = savedHold;
    // Without clearAfter the code stays, so ErrorPending remains true and Set keeps refusing new
    // errors.
    if (clearAfter)
        Clear();
}
