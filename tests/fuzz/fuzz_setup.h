#pragma once
// What the format harnesses share: the strings the readers load, and messages that go
// nowhere.
#include "platform/resources.h"
#include "platform/ui_hooks.h"

inline void SetUpFormatFuzzing() {
    static res::MapResourceSet strings({{34, "INSTALL.ITL"}});
    static bool done = false;
    if (done)
        return;
    done = true;
    res::SetCurrent(&strings);
    ui::hooks().runMessage = [](const ui::MessageBoxSpec&) { return ui::IDOK; };
}
