#pragma once
// The error codes the error record gives for a failed file operation, for out of memory and
// for exceptions it does not know; the layers above raise them by these names too.
#include "feedback/app_exception.h"
#include "resources/string_ids.h"

// Out of memory, and a host error number ENOMEM.
constexpr uint32_t kErrOutOfMemory = ErrCode(kStrOutOfMemory, 57);

// File exception causes.
constexpr uint32_t kErrFileGeneric = ErrCode(kStrFileError, 95);
constexpr uint32_t kErrFileNotFound = ErrCode(kStrFileError, 83);
constexpr uint32_t kErrPathNotFound = ErrCode(kStrPathNotFound, 69); // a bad path
constexpr uint32_t kErrTooManyOpenFiles = ErrCode(kStrFileError, 88);
constexpr uint32_t kErrWriteProtected = ErrCode(kStrWriteProtected, 46); // access denied
constexpr uint32_t kErrInvalidFile = ErrCode(kStrFileError, 96);
constexpr uint32_t kErrRemoveCurrentDir = ErrCode(kStrFileError, 97);
constexpr uint32_t kErrDirectoryFull = ErrCode(kStrFileError, 90);
constexpr uint32_t kErrBadSeek = ErrCode(kStrFileError, 91);
constexpr uint32_t kErrCardRemoved = ErrCode(kStrCardRemoved, 47); // a hard I/O failure
constexpr uint32_t kErrSharingViolation = ErrCode(kStrFileError, 98);
constexpr uint32_t kErrLockViolation = ErrCode(kStrFileError, 99);
constexpr uint32_t kErrDiskFull = ErrCode(kStrDiskFull, 70);
constexpr uint32_t kErrEndOfFile = ErrCode(kStrFileError, 93);
constexpr uint32_t kErrUnknownFileCause = ErrCode(kStrExceptionError, 129);

// Other exceptions.
constexpr uint32_t kErrNotSupported = ErrCode(kStrExceptionError, 127);
constexpr uint32_t kErrArchive = ErrCode(kStrExceptionError, 128);
constexpr uint32_t kErrResource = ErrCode(kStrExceptionError, 130);
constexpr uint32_t kErrUser = ErrCode(kStrExceptionError, 131);
constexpr uint32_t kErrUnknownException = ErrCode(kStrExceptionError, 132);
