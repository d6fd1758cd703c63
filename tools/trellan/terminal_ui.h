#pragma once
// Message dialogs on a terminal: notices and errors go to standard error; questions are
// answered by --yes or --no, else asked on the terminal, else (no terminal) given the answer
// that stops the work.
#include "platform/ui_hooks.h"
#include "tools/trellan/options.h"

#include <cstdio>
#include <string>

namespace trellan {

// Installs the message hook; questions read their answers from `in` when it is a terminal.
void InstallTerminalUi(AnswerMode mode, std::FILE* in = stdin);

// The message text of a dialog, from the module, with %1 and %2 filled.
std::string MessageText(const ui::MessageBoxSpec& spec);
// A button's text without its '&'.
std::string ButtonText(uint16_t id);

// A question was answered so that the work stops (No, Cancel, Stop, or no terminal to ask).
bool WasDeclined();
void ClearDeclined();

// The answer the hook gives to a spec; exposed for the tests. `reply` is read from the
// terminal when the mode is ask and there is one.
int AnswerQuestion(const ui::MessageBoxSpec& spec, AnswerMode mode, std::FILE* in, bool interactive,
                   std::FILE* out);

} // namespace trellan
