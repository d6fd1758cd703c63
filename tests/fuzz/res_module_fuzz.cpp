// The language-module loader on arbitrary bytes: it loads them or refuses them, and what it
// loads answers every lookup.
#include "platform/res_module.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto m = res::ResourceModule::FromBytes(data, size);
    if (!m)
        return 0;
    std::string s;
    for (const auto& [id, text] : m->Strings())
        m->GetString(id, s);
    for (const auto& [id, d] : m->Dialogs())
        for (const auto& c : d.controls)
            (void)c.text.size();
    for (const auto& [name, png] : m->Pictures())
        (void)m->GetPicture(name);
    return 0;
}
