#include "resources/program/program_resources.h"

#include "platform/res_module.h"

#include <cstdio>
#include <cstdlib>

namespace res {

// Written by qevo-rc into the build tree.
extern const uint8_t kProgramResourceData[];
extern const size_t kProgramResourceData_size;

const ResourceSet& ProgramResources() {
    static const std::unique_ptr<ResourceModule> set = [] {
        std::string why;
        auto m = ResourceModule::FromBytes(kProgramResourceData, kProgramResourceData_size, &why);
        // The compiler checked these bytes with the same loader; failing here is a broken build.
        if (!m) {
            std::fprintf(stderr, "installer: built-in resources are damaged: %s\n", why.c_str());
            std::abort();
        }
        return m;
    }();
    return *set;
}

} // namespace res
