// The string ids: a script names its strings, the compiler refuses a name or a number given
// twice, and the header the build writes names every string of the module and the program.
#include "platform/res_module.h"
#include "resources/compiler/ids_header.h"
#include "resources/compiler/rc_script.h"
#include "resources/program/program_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

namespace {

// Everything one parse yields, returned by value so that two scripts can be held side by side.
struct Parsed {
    bool ok;
    std::string why;
    rc::ModuleContent content;
    rc::StringNames names;
};

// The list of input files is dropped, as no test here needs it. Scripts that name pictures need
// dir to be their own folder.
Parsed Parse(const std::string& text, const std::filesystem::path& dir = ".") {
    Parsed p;
    std::vector<std::filesystem::path> inputs;
    // The names go into a map of their own through the optional last argument and stay out of the
    // content.
    p.ok = rc::ParseScript(text, dir, p.content, inputs, p.why, &p.names);
    return p;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // Falls back to the current folder, which lets the tests run by hand from there.
    return v ? v : ".";
}

TEST(StringIds, ANameGoesWithItsStringAndNotIntoTheModule) {
    Parsed p =
        Parse("STRINGTABLE BEGIN\n kStrOk 21, \"OK\"\n 22 \"&Help\"\n kStrNo 26 \"&No\"\nEND");
    ASSERT_TRUE(p.ok) << p.why;
    // String 22 has no name in the script: it is missing here but present among the strings below,
    // so a name is optional when parsing.
    EXPECT_EQ(p.names, (rc::StringNames{{21, "kStrOk"}, {26, "kStrNo"}}));
    EXPECT_EQ(p.content.strings,
              (std::map<uint16_t, std::string>{{21, "OK"}, {22, "&Help"}, {26, "&No"}}));
}

TEST(StringIds, AScriptGivingANameOrANumberTwiceIsRefused) {
    struct Case {
        const char* script;
        const char* why;
    } cases[] = {
        {"STRINGTABLE BEGIN\n kStrOk 21, \"OK\"\n kStrOk 24, \"Cancel\"\nEND",
         "line 3: name kStrOk given twice, to string 21 and string 24"},
        {"STRINGTABLE BEGIN\n kStrOk 21, \"OK\"\n kStrYes 21, \"&Yes\"\nEND",
         "line 3: string 21 defined twice, named kStrOk and kStrYes"},
        {"STRINGTABLE BEGIN kStrOk 21, \"OK\" END\nSTRINGTABLE BEGIN kStrOk 24, \"Cancel\" END",
         "line 2: name kStrOk given twice, to string 21 and string 24"},
        {"STRINGTABLE BEGIN\n kStrOk, 21, \"OK\"\nEND", "line 2: expected a number"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.script);
        EXPECT_FALSE(p.ok) << c.script;
        // The whole message is compared, so a change to its wording has to be made here too. The
        // line is that of the second use, even when that stands in another STRINGTABLE.
        EXPECT_EQ(p.why, c.why) << c.script;
    }
}

// The module and the program share the numbers: a name or a number means the same in both.
TEST(StringIds, ScriptsThatDisagreeOnANameOrANumberAreRefused) {
    // The base each program script is compared with. The first case gives string 29 another text
    // under the same name and is accepted: names and numbers must agree, texts need not.
    const std::string module = "STRINGTABLE BEGIN kStrOk 21, \"OK\" kStrHelpFile 29, \"M.HLP\" END";
    struct Case {
        const char* program;
        const char* why; // empty: accepted
    } cases[] = {
        {"STRINGTABLE BEGIN kStrOk 21, \"OK\" kStrHelpFile 29, \"p.hlp\" END", ""},
        {"STRINGTABLE BEGIN kStrOk 22, \"OK\" END",
         "name kStrOk given twice: to string 22, and to string 21 in module.rc"},
        {"STRINGTABLE BEGIN kStrHelp 29, \"p.hlp\" END",
         "string 29 named twice: kStrHelp, and kStrHelpFile in module.rc"},
        {"STRINGTABLE BEGIN kStrOk 21, \"OK\" 24, \"Cancel\" END", "string 24 has no name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // New for each case, because Add gathers what it is given and a name from the last case
        // would clash with the next.
        rc::StringIds ids;
        std::string why;
        Parsed m = Parse(module), p = Parse(c.program);
        // Each script is valid by itself, so a refusal below can come only from putting the two
        // together.
        ASSERT_TRUE(m.ok && p.ok) << m.why << p.why;
        // The module goes in first, which is why the messages name module.rc as the place of the
        // earlier use.
        ASSERT_TRUE(ids.Add("module.rc", m.content, m.names, why)) << why;
        // An empty expected reason stands for acceptance, so the comparison gives the result Add
        // must return. The reason has to stay empty then, as the next check shows.
        EXPECT_EQ(ids.Add("program.rc", p.content, p.names, why), *c.why == '\0');
        EXPECT_EQ(why, c.why);
    }
}

// The header in the build tree holds one name for each string of the built module and of the
// program's own set, the name the scripts give it.
TEST(StringIds, TheBuiltHeaderNamesEveryStringOfTheModuleAndTheProgram) {
    std::ifstream in(Env("QEVO_BUILD_DIR") + "/generated/resources/string_ids.h");
    ASSERT_TRUE(in);
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function named header.
    const std::string header((std::istreambuf_iterator<char>(in)), {});
    // The name is the first group and the number the second. Lines of another form are passed
    // over, so a change in how the header is written has to be followed here.
    const std::regex line(R"(constexpr uint16_t (\w+) = (\d+);)");
    std::map<uint16_t, std::string> inHeader;
    for (std::sregex_iterator it(header.begin(), header.end(), line), end; it != end; ++it)
        EXPECT_TRUE(inHeader.emplace(std::stoi((*it)[2]), (*it)[1]).second) << (*it)[0];

    std::map<uint16_t, std::string> named;
    std::set<uint16_t> strings;
    const std::filesystem::path source = Env("QEVO_SOURCE_DIR");
    for (const char* script : {"resources/QEVESPAN/QEVESPAN.rc", "resources/program/program.rc"}) {
        std::ifstream s(source / script);
        Parsed p = Parse(std::string((std::istreambuf_iterator<char>(s)), {}),
                         (source / script).parent_path());
        ASSERT_TRUE(p.ok) << script << ": " << p.why;
        // A string in both scripts is inserted once and keeps the name from the first script.
        named.insert(p.names.begin(), p.names.end());
    }
    EXPECT_EQ(inHeader, named);

    std::string why;
    auto module =
        res::ResourceModule::Open(Env("QEVO_BUILD_DIR") + "/share/qevo/QEVESPAN.DLL", &why);
    ASSERT_TRUE(module) << why;
    const auto& program = static_cast<const res::ResourceModule&>(res::ProgramResources());
    // This loop finds strings without a name; the one after it finds names whose string is in
    // neither set. Together they tie the header to the built resources and not just to the
    // scripts.
    for (const auto* set : {&module->Strings(), &program.Strings()})
        for (const auto& [id, text] : *set) {
            strings.insert(id);
            EXPECT_TRUE(inHeader.count(id)) << "string " << id << " has no name";
        }
    for (const auto& [id, name] : inHeader)
        EXPECT_TRUE(strings.count(id)) << name << " names no string";
}

} // namespace
