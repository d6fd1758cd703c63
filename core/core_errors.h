#pragma once
// The error codes the installer core raises of its own.
#include "feedback/app_exception.h"
#include "resources/string_ids.h"

constexpr uint32_t kErrConnectionLost = ErrCode(kStrConnectionLost, 50);
constexpr uint32_t kErrNoRoom = ErrCode(kStrNoRoom, 59);
constexpr uint32_t kErrResetAndReinstall = ErrCode(kStrResetAndReinstall, 65);
constexpr uint32_t kErrCardWriteProtected = ErrCode(kStrCardWriteProtected, 66);
