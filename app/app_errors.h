#pragma once
// The error codes of the start-up and the destination dialogs, which the batch front end
// raises too.
#include "feedback/app_exception.h"
#include "resources/string_ids.h"

constexpr uint32_t kErrNoDeviceCard = ErrCode(kStrNoCard, 49); // no card in the device
constexpr uint32_t kErrModuleNotFound = ErrCode(kStrModuleNotFound, 60);
constexpr uint32_t kErrNoModules = ErrCode(kStrNoModules, 61);
