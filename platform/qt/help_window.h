#pragma once
// The help window: the help file named by the module (string 29) in the module's folder,
// shown in a text browser at the topic of a context.
#include <string>

class QTextBrowser;

namespace qtui {

// The folder the help file's name belongs to: the language module's, set once when the module
// is loaded, so that the file is found whatever the current directory becomes.
void SetHelpFolder(const std::string& folder);

// Opens the help at `context`; ui::kHelpQuit closes the window.
void ShowHelp(unsigned context);
// The window while it is open, else NULL (for tests).
QTextBrowser* HelpWindow();
// The anchor that names a context's topic in the help file.
const char* HelpAnchorPrefix();

} // namespace qtui
