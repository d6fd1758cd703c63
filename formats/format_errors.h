#pragma once
// The error codes the package reader and the title list raise by name. A damaged package is
// (71, #n) and an unreadable title list (72, #n) with the numbers of qpk_layout.h and
// itl_text.h.
#include "feedback/app_exception.h"
#include "formats/itl_text.h"
#include "formats/qpk_layout.h"
#include "resources/string_ids.h"

constexpr uint32_t kErrPackageSignature = ErrCode(kStrPackageDamaged, qpk::kErrSignature1);
constexpr uint32_t kErrPackageStructure = ErrCode(kStrPackageDamaged, qpk::kErrStructure);

constexpr uint32_t kErrListFormat = ErrCode(kStrListUnreadable, itl::kErrFormat);
constexpr uint32_t kErrListPack = ErrCode(kStrListUnreadable, itl::kErrPack);
constexpr uint32_t kErrListItem = ErrCode(kStrListUnreadable, itl::kErrItem);
constexpr uint32_t kErrListTooLarge = ErrCode(kStrListUnreadable, itl::kErrTooLarge);

// The module names no title list (string 34).
constexpr uint32_t kErrNoListName = ErrCode(kStrResourceError, 133);
