#pragma once
// The Size command's work without its window: measure a title and choose what to show. The
// caller holds the pump and shows the text (dialog 110, caption 19, help 13) or prints it.
#include "core/size_report.h"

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

} // namespace core
