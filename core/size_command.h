#pragma once
// The Size command's work without its window: measure a title and choose what to show. The
// caller holds the pump and shows the text (dialog 110, caption 19, help 13) or prints it.
#include "core/size_report.h"
#include "platform/ui_hooks.h"

class CDestFileSys;
class CItlFile;
class CItlPack;
class CQpkPack;

namespace core {

// A package of the source list, against the destination and its title list. Raises the
// first error of the walk.
SizeReport SizeSourceTitle(CDestFileSys& dest, const CItlFile& titleList, const CQpkPack& package);
// A title installed on the destination.
SizeReport SizeInstalledTitle(CDestFileSys& dest, const CItlFile& titleList, const CItlPack& entry);

// The message dialog that shows a report: dialog 110, caption 19 "Size", the information
// icon, buttons 21 "OK" and 22 "&Help", help context 13, the formatted text as its message.
ui::MessageBoxSpec SizeMessage(const SizeReport& report);

} // namespace core
