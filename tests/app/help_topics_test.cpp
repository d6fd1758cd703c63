// The help file: a topic for every help context the program uses, reached from the module's
// folder by the name in string 29.
#include "tests/feedback/feedback_test_support.h"

#include "app/installer_app.h"
#include "platform/qt/help_window.h"
#include "platform/ui_hooks.h"

#include <QFile>
#include <QTextBrowser>

#include <filesystem>

using namespace qttest;

// Reads the help page as text and, for fourteen context numbers, checks that it holds a matching
// anchor and that the help window lands on it. The window takes its file from the application's
// help path, which holds a bare name here, so the working directory has to be the module's folder
// while help is in use.
TEST(HelpTopics, EveryContextHasItsTopicAndTheWindowOpensIt) {
    ShippedModule module;
    const std::filesystem::path folder = std::filesystem::path(ModuleBuildPath()).parent_path();
    const std::string name = res::String(29);
    ASSERT_EQ(name, "QEVESPAN.HLP");
    QFile file(QString::fromStdString((folder / name).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << (folder / name);
    const QString html = QString::fromUtf8(file.readAll());

    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    platform::CopyBounded(theApp.m_szHelpPath, name.c_str());
    for (unsigned context : {0u, 2u, 6u, 7u, 8u, 9u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
        const QString anchor = QStringLiteral("context%1").arg(context);
        // Context 16 needs name="context16" in the page; the fragment check below then shows that
        // the window went to that same anchor.
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(anchor))) << context;
        ui::ShowHelp(context);
        QTextBrowser* help = qtui::HelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->source().fragment(), anchor);
        EXPECT_EQ(help->windowTitle(), "Installer Help");
    }
    ui::ShowHelp(16);
    SaveScreen(*qtui::HelpWindow(), "help-16");
    // The quit code closes help: afterwards HelpWindow() gives null, not a hidden window.
    ui::ShowHelp(ui::kHelpQuit);
    EXPECT_EQ(qtui::HelpWindow(), nullptr);
    std::filesystem::current_path(saved);
}
