/*
 * Keeps one fixed table from message number to English text and makes it the current resource set.
 */
#include "tools/qpk/messages.h"

#include "platform/resources.h"

namespace qpktool {

void InstallMessages() {
    // The same texts as the shipped language module's string table.
    static const res::MapResourceSet set({
        {37, "ERROR"},
        {38, "WARNING"},
        {56, "Out Of Memory."},
        {61, "Destination File or device is write protected.\nSwitch off write protection and try "
             "again."},
        {62, "Specified Path does not exist."},
        {66, "Memory card has been removed."},
        {71, "The Package file '%1' is damaged."},
        {73, "An unexpected internal file error (#%1) has occurred."},
        {75, "An unexpected internal exception error (#%1) has occurred."},
    });
    // The set is passed by address, so it is static: the address stays good after the return, and
    // a second call passes the same table.
    res::SetCurrent(&set);
}

} // namespace qpktool
