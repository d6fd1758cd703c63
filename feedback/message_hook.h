#pragma once
// Shows the error reports and questions of the layers without windows (ui::RunMessage) in
// the program's own message dialogs.
#include "platform/ui_hooks.h"

class QWidget;

// Over the main window.
int RunMessageDialog(const ui::MessageBoxSpec& spec);
// Over another window, such as the progress window that asks before it stops.
int RunMessageDialogOver(const ui::MessageBoxSpec& spec, QWidget* parent);
// Installs RunMessageDialog as ui::hooks().runMessage.
void InstallMessageHook();
