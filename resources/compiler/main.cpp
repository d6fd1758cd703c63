// qevo-rc: builds a language module file, or the C++ source of the program's own set, from a
// resource script; or the header of string ids from the scripts that share the string numbers.
//
//   qevo-rc SCRIPT -o OUT [--cpp SYMBOL]
//   qevo-rc --ids-header HEADER SCRIPT...
//
// With --cpp, OUT is a C++ source defining `const uint8_t SYMBOL[]` and
// `const size_t SYMBOL_size` in namespace res. The header is rewritten only when its text
// changes, so that a new picture does not rebuild every user of the names.
#include "platform/res_module.h"
#include "resources/compiler/ids_header.h"
#include "resources/compiler/module_writer.h"
#include "resources/compiler/rc_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qevo-rc SCRIPT -o OUT [--cpp SYMBOL]\n"
                         "       qevo-rc --ids-header HEADER SCRIPT...\n");
    return 2;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string CppSource(const std::vector<uint8_t>& bytes, const std::string& symbol,
                      const std::string& script) {
    std::ostringstream s;
    s << "// Made by qevo-rc from " << script << "; edit the script, not this file.\n"
      << "#include <cstddef>\n#include <cstdint>\n\nnamespace res {\n"
      << "extern const uint8_t " << symbol << "[];\n"
      << "extern const size_t " << symbol << "_size;\n"
      << "alignas(8) const uint8_t " << symbol << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            s << "\n   ";
        s << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    s << "\n};\nconst size_t " << symbol << "_size = " << bytes.size() << ";\n} // namespace res\n";
    return s.str();
}

bool ReadScript(const std::string& script, rc::ModuleContent& content, rc::StringNames* names) {
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read: %s\n", script.c_str(), std::strerror(errno));
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::filesystem::path> inputs;
    std::string why;
    std::filesystem::path base = std::filesystem::path(script).parent_path();
    if (!rc::ParseScript(text, base, content, inputs, why, names)) {
        std::fprintf(stderr, "%s: %s\n", script.c_str(), why.c_str());
        return false;
    }
    return true;
}

int IdsHeader(const std::string& headerPath, const std::vector<std::string>& scripts) {
    rc::StringIds ids;
    for (const std::string& script : scripts) {
        rc::ModuleContent content;
        rc::StringNames names;
        std::string why;
        if (!ReadScript(script, content, &names))
            return 1;
        if (!ids.Add(std::filesystem::path(script).filename().string(), content, names, why)) {
            std::fprintf(stderr, "%s: %s\n", script.c_str(), why.c_str());
            return 1;
        }
    }
    const std::string header = ids.Header();
    std::ifstream old(headerPath, std::ios::binary);
    if (old && std::string((std::istreambuf_iterator<char>(old)), {}) == header)
        return 0;
    old.close();
    if (!WriteFile(headerPath, header)) {
        std::fprintf(stderr, "%s: cannot write: %s\n", headerPath.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--ids-header") == 0)
        return IdsHeader(argv[2], std::vector<std::string>(argv + 3, argv + argc));

    std::string script, outPath, symbol;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-o" || a == "--cpp") && i + 1 < argc) {
            (a == "-o" ? outPath : symbol) = argv[++i];
        } else if (!a.empty() && a[0] != '-' && script.empty()) {
            script = a;
        } else {
            return Usage();
        }
    }
    if (script.empty() || outPath.empty())
        return Usage();

    rc::ModuleContent content;
    if (!ReadScript(script, content, nullptr))
        return 1;
    std::string why;
    std::vector<uint8_t> bytes;
    if (!rc::WriteModule(content, bytes, why)) {
        std::fprintf(stderr, "%s: %s\n", script.c_str(), why.c_str());
        return 1;
    }
    // The program reads the file with the same loader: a module it would refuse is not written.
    if (!res::ResourceModule::FromBytes(bytes.data(), bytes.size(), &why)) {
        std::fprintf(stderr, "%s: the loader refuses the result: %s\n", script.c_str(),
                     why.c_str());
        return 1;
    }

    std::string payload =
        symbol.empty() ? std::string(bytes.begin(), bytes.end()) : CppSource(bytes, symbol, script);
    if (!WriteFile(outPath, payload)) {
        std::fprintf(stderr, "%s: cannot write: %s\n", outPath.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
