#pragma once
// How item paths are compared and recorded: package items and title-list items are matched by
// their relative path, ignoring letter case as the device's names are lowered
// (platform::AnsiLower).
#include "formats/device_name.h"

#include <string>
#include <string_view>

namespace formats {

// The recorded form of an item path, one for every way of naming the same file: no drive
// ("X:"), every "/" a backslash, no empty or "." components (so no leading or doubled
// backslashes), and each ".." taken as a step up the way SetPath takes it, never above the
// root. Every relative path of a package item or a title-list item comes from here. A path
// with a drive past its start (a component holding ':') names nothing on the destination:
// its form is empty.
std::string CanonicalRelPath(const char* path);

// True when the item path names something inside the destination's root on the destination's
// drive: apart from an optional leading drive, no component holds ':' (SetPath would take it
// as another drive), and no ".." climbs above the root. Packages holding any other path are
// damaged; title-list items with one are kept as read but never acted on.
bool IsSafeItemPath(const char* path);

// The first name of the item path, in its recorded form, that the handheld cannot hold or the
// cable cannot carry (CheckDeviceName), stored in *badName; NameFault::none when there is none.
// Packages holding such a name are damaged; title-list items with one are kept as read but
// never acted on.
NameFault CheckItemNames(const char* path, std::string* badName = nullptr);

// CanonicalRelPath, IsSafeItemPath and CheckItemNames of one path, from one walk: a title
// list records a million of them.
struct ItemPathForm {
    std::string rel;
    bool safe = false;
    NameFault names = NameFault::none;
};
ItemPathForm FormOfItemPath(const char* path);

// A plain DOS file name: 1 to 8 characters, optionally a dot and 1 to 3 more, each a letter,
// a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~. No folder, no drive, nothing to climb.
bool IsPlain83Name(const char* name);

// The key under which paths are looked up: the path lowered as the device holds it.
std::string FoldCase(std::string_view text);
bool EqualsIgnoreCase(const char* a, const char* b);

// True when text can stand as one field of the title list and read back as written: not
// empty and without TAB, CR or LF.
bool IsRecordableField(const char* text);
bool HasFieldSeparator(const char* text);

// Every "/" turned into a backslash, in place.
void ToBackslashes(char* path);

} // namespace formats
