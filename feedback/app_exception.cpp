#include "feedback/app_exception.h"

#include "platform/format.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"

#include <cerrno>
#include <new>

CAppException g_error;

namespace {
// The pump stays still while the error record holds a code.
bool ErrorPending() { return g_error.GetCode() != 0; }
const bool g_pumpWatchesErrors = (platform::SetErrorPendingQuery(ErrorPending), true);
} // namespace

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
    if (m_code != 0 && code != kKeepCode)
        return;
    if (code != kKeepCode)
        m_code = code;
    m_severity = static_cast<int16_t>(severity);
    m_helpContext = helpContext;
    platform::CopyBounded(m_szText1, text1);
    platform::CopyBounded(m_szText2, text2);
    m_bShown = 0;
}

void CAppException::SetAndThrow(uint32_t code, int severity, const char* text1, const char* text2,
                                uint16_t helpContext) {
    if (code != 0)
        Set(code, severity, text1, text2, helpContext);
    if (m_code != 0)
        throw CAppException(*this);
}

void CAppException::SetFromOsError(int osError, const char* text1, const char* text2,
                                   uint16_t helpContext) {
    if (osError == 0)
        return;
    if (osError == ENOMEM) {
        Set(ErrCode(56, 57), 0, text1, text2, helpContext);
        return;
    }
    if (m_code != 0)
        return;
    ReportException(CFileException(CFileException::OsErrorToCause(osError), osError));
    Set(kKeepCode, 0, text1, text2, helpContext);
}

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
        return ErrCode(73, 95);
    case CFileException::fileNotFound:
        return ErrCode(73, 83);
    case CFileException::badPath:
        return ErrCode(62, 69);
    case CFileException::tooManyOpenFiles:
        return ErrCode(73, 88);
    case CFileException::accessDenied:
        return ErrCode(61, 46);
    case CFileException::invalidFile:
        return ErrCode(73, 96);
    case CFileException::removeCurrentDir:
        return ErrCode(73, 97);
    case CFileException::directoryFull:
        return ErrCode(73, 90);
    case CFileException::badSeek:
        return ErrCode(73, 91);
    case CFileException::hardIO:
        return ErrCode(66, 47);
    case CFileException::sharingViolation:
        return ErrCode(73, 98);
    case CFileException::lockViolation:
        return ErrCode(73, 99);
    case CFileException::diskFull:
        return ErrCode(63, 70);
    case CFileException::endOfFile:
        return ErrCode(73, 93);
    default:
        return ErrCode(75, 129);
    }
}

uint32_t CAppException::CodeForException(const std::exception& e) {
    if (dynamic_cast<const CAppException*>(&e))
        return 0;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ErrCode(56, 57);
    if (auto* fe = dynamic_cast<const CFileException*>(&e))
        return CodeForFileCause(fe->m_cause);
    if (dynamic_cast<const CNotSupportedException*>(&e))
        return ErrCode(75, 127);
    if (dynamic_cast<const CArchiveException*>(&e))
        return ErrCode(75, 128);
    if (dynamic_cast<const CResourceException*>(&e))
        return ErrCode(75, 130);
    if (dynamic_cast<const CUserException*>(&e))
        return ErrCode(75, 131);
    return ErrCode(75, 132);
}

void CAppException::ReportException(const std::exception& e) {
    uint32_t code = CodeForException(e);
    if (code != 0)
        Set(code, 0, nullptr, nullptr, 0);
}

void CAppException::ReportException(const std::exception_ptr& e) {
    if (!e)
        return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        ReportException(ex);
    } catch (...) {
        Set(ErrCode(75, 132), 0, nullptr, nullptr, 0);
    }
}

void CAppException::Report(bool clearAfter) {
    if (m_code == 0 || m_bShown)
        return;
    ui::MessageBoxSpec spec;
    if (m_severity == sevWarning) {
        spec.icon = ui::Icon::Information;
        spec.caption = 38;
    } else if (m_severity == sevFatal) {
        spec.icon = ui::Icon::Stop;
        spec.caption = 39;
    } else {
        spec.icon = ui::Icon::Exclamation;
        spec.caption = 37;
    }
    m_bShown = 1;
    const int16_t savedHold = platform::g_run.m_nHold;
    platform::g_run.m_nHold = 0;

    // The number fills the first empty text, unless the message quotes that text as a name
    // ("Specified Path '%1' does not exist."): a number is no path.
    const bool namesText1 = res::String(ErrMessage(m_code)).find("'%1'") != std::string::npos;
    if (m_szText1[0] == '\0' && !namesText1)
        platform::FormatInto(m_szText1, "%d", ErrNumber(m_code));
    else if (m_szText1[0] != '\0' && m_szText2[0] == '\0')
        platform::FormatInto(m_szText2, "%d", ErrNumber(m_code));

    spec.message = ErrMessage(m_code);
    spec.hasText1 = spec.hasText2 = true;
    spec.text1 = m_szText1;
    spec.text2 = m_szText2;
    spec.button1 = 21;
    if (m_helpContext == 0) {
        spec.dialog = 112;
    } else {
        spec.dialog = 110;
        spec.button2 = 22;
        spec.helpContext = m_helpContext;
    }
    ui::RunMessage(spec);

    platform::g_run.m_nHold = savedHold;
    if (clearAfter)
        Clear();
}
