#pragma once
// Installs the Qt versions of the front-end hooks: registered messages, the update broadcast,
// the event pump, the wait cursor, help, and the filter that tells the application when an
// ordinary modal loop dispatches again. Needs a QApplication.
namespace qtui {

void InstallQtHooks();

} // namespace qtui
