#pragma once
// The one record of the current error, and the exception that carries a copy of it.
#include "feedback/exceptions.h"

#include <cstdint>
#include <exception>

// An error code: low 16 bits the message id, high 16 bits the error number.
constexpr uint32_t ErrCode(uint16_t message, uint16_t number) {
    return (static_cast<uint32_t>(number) << 16) | message;
}
constexpr uint16_t ErrMessage(uint32_t code) {
    return static_cast<uint16_t>(code & 0xFFFF);
}
constexpr uint16_t ErrNumber(uint32_t code) {
    return static_cast<uint16_t>(code >> 16);
}

// Set with this code keeps the recorded code and replaces texts, severity and help context.
constexpr uint32_t kKeepCode = 0xFFFFFFFF;

enum Severity : int16_t { sevError = 0, sevWarning = 1, sevFatal = -1 };

class CAppException : public CException {
  public:
    CAppException() { Clear(); }
    const char* what() const noexcept override { return "CAppException"; }

    void Set(uint32_t code, int severity = 0, const char* text1 = nullptr,
             const char* text2 = nullptr, uint16_t helpContext = 0);
    // Records `code` (when not 0), then throws a copy of the record if one is recorded.
    void SetAndThrow(uint32_t code, int severity = 0, const char* text1 = nullptr,
                     const char* text2 = nullptr, uint16_t helpContext = 0);
    void ThrowError(uint32_t code) { SetAndThrow(code, 0, nullptr, nullptr, 0); }
    void ThrowFatal(uint32_t code) { SetAndThrow(code, -1, nullptr, nullptr, 0); }
    void ThrowIfError() { SetAndThrow(0, 0, nullptr, nullptr, 0); }
    // Records a host error number (errno) as the file error it stands for.
    void SetFromOsError(int osError, const char* text1 = nullptr, const char* text2 = nullptr,
                        uint16_t helpContext = 0);

    void Clear();
    uint32_t GetCode() const { return m_code; }
    void SaveCode() { m_savedCode = m_code; }
    void RestoreCode() { m_code = m_savedCode; }
    // Puts back a code read earlier with GetCode, forgetting what was recorded since; the code
    // SaveCode kept for an enclosing scope stays as it is.
    void RestoreCode(uint32_t code) { m_code = code; }

    // Records a caught exception; an error recorded earlier stays.
    void ReportException(const std::exception_ptr& e);
    void ReportException(const std::exception& e);
    // Shows the recorded error once; with clearAfter the record is cleared afterwards.
    void Report(bool clearAfter);

    // The code ReportException records for an exception (0 for CAppException).
    static uint32_t CodeForException(const std::exception& e);
    static uint32_t CodeForFileCause(int cause);

    uint32_t m_code;
    int16_t m_severity;
    int16_t m_bShown;
    uint16_t m_helpContext;
    char m_szText1[256];
    char m_szText2[256];
    uint32_t m_savedCode;
};

extern CAppException g_error;

// The error scope: SaveCode, run the work, and record whatever it throws (ReportException).
// True when the work ran to its end. The caller then Reports or ThrowIfError()s.
template <class F> bool ErrorScope(F&& work) {
    g_error.SaveCode();
    try {
        work();
        return true;
    } catch (...) {
        g_error.ReportException(std::current_exception());
        return false;
    }
}

// The same scope for failures that must leave no trace: the catch forgets them (RestoreCode).
template <class F> bool QuietScope(F&& work) {
    g_error.SaveCode();
    try {
        work();
        return true;
    } catch (...) {
        g_error.RestoreCode();
        return false;
    }
}
