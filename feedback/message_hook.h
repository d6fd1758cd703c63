#pragma once
// Shows the error reports and questions of the layers without windows (ui::RunMessage) in
// the program's own message dialogs.
#include "platform/ui_hooks.h"

int RunMessageDialog(const ui::MessageBoxSpec& spec);
// Installs RunMessageDialog as ui::hooks().runMessage.
void InstallMessageHook();
