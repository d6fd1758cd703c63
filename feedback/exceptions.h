#pragma once
// Stand-ins for the framework's exception classes. Out of memory is std::bad_alloc.
#include <exception>

class CException : public std::exception {
  public:
    const char* what() const noexcept override { return "CException"; }
};

// A failed file operation; the cause says why.
class CFileException : public CException {
  public:
    enum Cause {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    explicit CFileException(int cause, int osError = 0) : m_cause(cause), m_lOsError(osError) {}
    const char* what() const noexcept override { return "CFileException"; }

    // The cause for a host error number (errno).
    static int OsErrorToCause(int osError);

    int m_cause;
    int m_lOsError;
};

class CNotSupportedException : public CException {};
class CArchiveException : public CException {};
class CResourceException : public CException {};
class CUserException : public CException {};
