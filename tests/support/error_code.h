#pragma once
// The code of the error a call raises, for tests of failures.
#include "feedback/app_exception.h"

#include <cstdint>
#include <exception>

// The recorded code of a thrown error record, the code the record gives any other exception;
// 0 when nothing was thrown. Clears the record.
template <class F> uint32_t CodeOf(F&& call) {
    g_error.Clear();
    uint32_t code = 0;
    try {
        call();
    } catch (const CAppException& e) {
        code = e.m_code;
    } catch (const std::exception& e) {
        code = CAppException::CodeForException(e);
    }
    g_error.Clear();
    return code;
}

// The code the error record holds after an operation expected to raise, the record cleared
// again; unlike CodeOf it reads the record, not the thrown object.
template <class F> uint32_t RaisedCode(F&& work) {
    g_error.Clear();
    try {
        work();
    } catch (const CAppException&) {
    }
    const uint32_t code = g_error.GetCode();
    g_error.Clear();
    return code;
}
