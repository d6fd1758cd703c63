#pragma once
// The shipped module as the current resources, for the dialog tests.
#include "tests/platform/qt/qt_test_support.h"

#include "platform/res_module.h"
#include "resources/program/program_resources.h"

#include <memory>

namespace qttest {

inline std::string ModuleBuildPath() {
    const char* build = std::getenv("QEVO_BUILD_DIR");
    return std::string(build ? build : ".") + "/share/qevo/QEVESPAN.DLL";
}

// Loads QEVESPAN.DLL from the build tree and makes it current, with the program's own set
// as the program's resources.
class ShippedModule {
  public:
    ShippedModule() : m_saved(res::Program(), res::Current()) {
        std::string why;
        m_module = res::ResourceModule::Open(ModuleBuildPath(), &why);
        EXPECT_TRUE(m_module) << ModuleBuildPath() << ": " << why;
        res::SetProgram(&res::ProgramResources());
        res::SetCurrent(m_module.get());
    }
    ~ShippedModule() {
        res::SetProgram(m_saved.first);
        res::SetCurrent(m_saved.second);
    }
    const res::ResourceModule* Module() const { return m_module.get(); }

  private:
    std::pair<const res::ResourceSet*, const res::ResourceSet*> m_saved;
    std::unique_ptr<res::ResourceModule> m_module;
};

} // namespace qttest
