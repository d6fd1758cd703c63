#pragma once
// The error codes the file systems raise of their own; the causes of a failed file operation
// are named in feedback/feedback_errors.h.
#include "feedback/app_exception.h"
#include "resources/string_ids.h"

constexpr uint32_t kErrNotOpenForWrite = ErrCode(kStrFileError, 85);
constexpr uint32_t kErrNoDrive = ErrCode(kStrFileError, 86); // no drive in the path, or not there
constexpr uint32_t kErrCurrentDir = ErrCode(kStrFileError, 92);
constexpr uint32_t kErrAlreadyOpen = ErrCode(kStrFileError, 102);
constexpr uint32_t kErrNotOpen = ErrCode(kStrFileError, 103);
