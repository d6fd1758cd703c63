#pragma once
// The installer's own resources, compiled into the program from resources/program/program.rc:
// the language dialog, the source directory template, the message dialogs and the few texts
// needed before a language module is chosen.
#include "platform/resources.h"

namespace res {

const ResourceSet& ProgramResources();

} // namespace res
