// The serial-port dialog against trellan-emu: which port it preselects, when it connects by
// itself, what a failed attempt shows, and that it ends with IDOK only with the link up.
#include "tests/app/dest_test_support.h"

#include "app/serial_port_dlg.h"

#include <QKeyEvent>
#include <QRadioButton>

using namespace desttest;

namespace {

// Every test starts with a destination object already in place, created with false where the
// card-drive tests pass true. AFailureAtOpeningIsShownWithHelpNineAndCancels drops it again to
// reach the error path.
class SerialPortTest : public DestTest {
  protected:
    void SetUp() override {
        DestTest::SetUp();
        theApp.m_pDest->Create(false);
    }
    // The four radio buttons have consecutive ids starting at kFirstPort, so index i stands for
    // port i + 1: the third button checked gives 3. The result 0 means that no button is checked,
    // which no expected port can match.
    static int CheckedPort(CDialog& d) {
        for (int i = 0; i < 4; ++i)
            if (d.IsDlgButtonChecked(CSerialPortDlg::kFirstPort + i))
                return i + 1;
        return 0;
    }
};

// Each of these settings must fall back to port 2. That nothing was tried is checked from several
// sides: the link is down while the dialog is up and after it, no progress dialog (102) appeared
// and no message was shown.
TEST_F(SerialPortTest, WithoutAUsablePortSettingCom2IsSelectedAndNothingIsTried) {
    const char* cases[] = {
        nullptr, // no settings file: the first run
        "[COM PARAMETER]\nPort=7\n",
        "[COM PARAMETER]\nPort=two\n",
        "[COM PARAMETER]\nPort=0\n",
        "[COM PARAMETER]\nPort=\n",
    };
    Handheld handheld(2); // a free, answering COM2 would connect if it were tried
    for (const char* settings : cases) {
        SCOPED_TRACE(settings ? settings : "no file");
        std::error_code ec;
        // The file of the case before must go first, or the null case would read old settings
        // instead of finding none.
        fs::remove(SettingsPath(), ec);
        if (settings)
            WriteSettings(settings);
        // The cases share one remote, so the link and the remembered port are dropped before each;
        // otherwise an earlier case could decide what this one preselects.
        Remote()->Disconnect(false);
        Remote()->Link().ForgetPort();
        DialogWatch watch;
        DialogScript script;
        // Both start at values the checks below reject, so a script that never ran cannot pass as
        // success.
        bool connected = true;
        int port = 0;
        script.On(103, [&](CDialog& d) {
            port = CheckedPort(d);
            connected = LinkUp();
            // One picture is enough; it is taken in the first-run case.
            if (!settings)
                qttest::SaveScreen(d, "103-serial-port");
            Click(d, ui::IDCANCEL);
        });
        CSerialPortDlg dlg(nullptr);
        EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
        EXPECT_EQ(port, 2);
        EXPECT_FALSE(connected);
        EXPECT_EQ(watch.Count(102), 0);
        EXPECT_FALSE(LinkUp());
        EXPECT_TRUE(messages.empty());
    }
}

// The port that worked last cannot be used at opening: it is not tried, and the dialog says
// why it asks (the warning names the device; help is the connection topic).
TEST_F(SerialPortTest, LastPortHeldOrMissingIsNotTriedAndTheDialogSaysWhy) {
    WriteSettings("[COM PARAMETER]\nPort=3\nBaud rate=9600\n");
    Handheld handheld(3);
    const std::string missing = (dir.Path() / "no-such-port").string();
    struct Case {
        const char* name;
        bool hold;          // another program holds the emulator's port
        std::string device; // QEVO_COM3; "" leaves the emulator's
        uint16_t message;
    } cases[] = {
        {"held by another program", true, "", 54},
        {"gone (an adapter unplugged)", false, missing, 55},
    };
    // The held case has to come first: the variable set for the missing device is not unset in the
    // loop, so a later case could not count on the emulator's own port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.device.empty())
            ::setenv("QEVO_COM3", c.device.c_str(), 1);
        const std::string device = c.device.empty() ? handheld.emu->PtyPath() : c.device;
        std::unique_ptr<PortHolder> holder;
        // The holder keeps the device until the end of this pass, so the port is still taken while
        // DoModal runs. If the hold failed, the port would be free and the case would prove
        // nothing.
        if (c.hold) {
            holder = std::make_unique<PortHolder>(device);
            ASSERT_TRUE(holder->Held());
        }
        messages.clear();
        Remote()->Disconnect(false);
        Remote()->Link().ForgetPort();
        DialogWatch watch;
        DialogScript script;
        int port = 0;
        std::vector<uint16_t> before; // the messages shown once the dialog is up
        script.On(103, [&](CDialog& d) {
            port = CheckedPort(d);
            // Copied before Cancel is clicked, so it proves the warning came with the opening. The
            // size check after DoModal then shows that cancelling added no second message.
            before = MessageIds();
            Click(d, ui::IDCANCEL);
        });
        CSerialPortDlg dlg(nullptr);
        EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
        EXPECT_EQ(port, 3);
        EXPECT_EQ(watch.Count(102), 0); // no attempt
        EXPECT_EQ(before, std::vector<uint16_t>{c.message});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text1, device);
        EXPECT_EQ(messages[0].helpContext, 9);
        EXPECT_FALSE(LinkUp());
    }
}

TEST_F(SerialPortTest, LastPortFreeConnectsByItselfAndCloses) {
    // The stored speed is one the program does not take over, so the same run also checks the
    // fallback to 9600.
    WriteSettings("[COM PARAMETER]\nPort=3\nBaud rate=19200\n");
    Handheld handheld(3);
    DialogWatch watch;
    DialogScript script; // no action for 103: it must close by itself
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_TRUE(script.seen.empty());
    EXPECT_TRUE(LinkUp());
    EXPECT_EQ(Remote()->Link().Port(), 3);
    EXPECT_EQ(Remote()->Link().Baud(), 9600); // any other stored speed reads as 9600
    EXPECT_EQ(watch.Count(103), 0);           // ended before it was shown
    EXPECT_EQ(watch.Count(102), 1);
    EXPECT_EQ(watch.statusTexts, std::vector<std::string>{"Attempting to connect to COM3:"});
    ASSERT_NE(dlg.m_pProgress, nullptr); // the last good attempt's, kept until the end
    EXPECT_TRUE(dlg.m_pProgress->IsEnded());
    EXPECT_TRUE(dlg.m_pProgress->GetDlgItem(ui::IDCANCEL)->isHidden()); // no cancelling
    EXPECT_TRUE(messages.empty());
}

TEST_F(SerialPortTest, AFailedAutomaticAttemptLeavesTheDialogWaiting) {
    WriteSettings("[COM PARAMETER]\nPort=3\n");
    Handheld handheld(3);
    // The port exists and can be opened, but nobody answers. So the attempt is really made, as the
    // status text shows, and ends in message 53; a missing or held port would be reported without
    // an attempt.
    handheld.Pause();
    DialogWatch watch;
    DialogScript script;
    int port = 0;
    std::vector<uint16_t> before;
    script.On(103, [&](CDialog& d) {
        port = CheckedPort(d);
        before = MessageIds();
        Click(d, ui::IDCANCEL);
    });
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(port, 3);
    EXPECT_EQ(before, std::vector<uint16_t>{53}); // shown before the dialog waits
    EXPECT_EQ(watch.statusTexts, std::vector<std::string>{"Attempting to connect to COM3:"});
    EXPECT_FALSE(LinkUp());
}

TEST_F(SerialPortTest, AFailureAtOpeningIsShownWithHelpNineAndCancels) {
    theApp.m_pDest->Drop(); // no handheld to connect to
    DialogWatch watch;
    DialogScript script;
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    // The dialog ends before it is shown, so the one message is all the user sees of it.
    EXPECT_EQ(watch.Count(103), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, 55);
    EXPECT_EQ(messages[0].helpContext, 9);
    EXPECT_EQ(messages[0].dialog, 110); // with its Help button
    // The error has been cleared once shown, so it cannot be taken for a failure of the next
    // operation.
    EXPECT_EQ(g_error.GetCode(), 0u);
}

TEST_F(SerialPortTest, LinkAlreadyUpEndsAtOnce) {
    Handheld handheld(2);
    Remote()->SetPortAndBaud(2, 9600);
    // The link has to be up before DoModal is called; the dialog then returns IDOK without showing
    // itself (103) or a progress dialog (102).
    ASSERT_TRUE(Remote()->Connect(nullptr, nullptr));
    DialogWatch watch;
    DialogScript script;
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(watch.Count(103), 0);
    EXPECT_EQ(watch.Count(102), 0);
    EXPECT_TRUE(LinkUp());
}

TEST_F(SerialPortTest, FailedConnectShowsWhyAndTheDialogStays) {
    Handheld handheld(2);
    handheld.Pause(); // the device is switched off
    ::setenv("QEVO_COM1", (dir.Path() / "no-such-port").c_str(), 1);
    struct Case {
        int radio;
        uint16_t message;
        const char* status;
    } cases[] = {
        {1009, 53, "Attempting to connect to COM2:"}, // "Could not connect to Trellan..."
        {1008, 55, "Attempting to connect to COM1:"}, // "The selected port does not exist."
    };
    DialogWatch watch;
    DialogScript script;
    bool stayed[2] = {};
    script.On(103, [&](CDialog& d) {
        // Both attempts are made in the same open dialog, so the second also proves that a failure
        // leaves it usable: first COM2, where the handheld is silent, then COM1, whose device does
        // not exist.
        for (int i = 0; i < 2; ++i) {
            // Cleared before each attempt, because the checks below compare whole lists: the
            // second pass would otherwise find 53 as well as 55.
            messages.clear();
            watch.statusTexts.clear();
            Click(d, cases[i].radio);
            Click(d, ui::IDOK);
            EXPECT_EQ(MessageIds(), std::vector<uint16_t>{cases[i].message});
            EXPECT_EQ(watch.statusTexts, std::vector<std::string>{cases[i].status});
            // Noted while the dialog is still running. After Cancel it has ended in any case, and
            // the answer would be lost.
            stayed[i] = !d.IsEnded() && d.isVisible();
            EXPECT_FALSE(LinkUp());
        }
        Click(d, ui::IDCANCEL);
    });
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    ::unsetenv("QEVO_COM1");
    EXPECT_TRUE(stayed[0]);
    EXPECT_TRUE(stayed[1]);
    EXPECT_EQ(dlg.m_pProgress, nullptr); // a failed attempt's progress dialog is gone
    EXPECT_EQ(g_error.GetCode(), 0u);
}

TEST_F(SerialPortTest, AfterAMissingPortAnotherPortConnects) {
    Handheld handheld(2);
    DialogScript script;
    // This runs only inside DoModal, so QEVO_COM4, set further down but before that call, is
    // already in place when COM4 is tried.
    script.On(103, [&](CDialog& d) {
        Click(d, 1011); // COM4 reaches nothing here
        Click(d, ui::IDOK);
        EXPECT_EQ(MessageIds(), std::vector<uint16_t>{55});
        // The EXPECT above does not stop the test, so the guard keeps messages[0] from reading an
        // empty list.
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].text1, (dir.Path() / "nothing").string()); // named
        }
        // The retry needs no new dialog: choosing the port where the handheld answers and pressing
        // OK again is enough.
        Click(d, 1009);
        Click(d, ui::IDOK); // ends the dialog
    });
    ::setenv("QEVO_COM4", (dir.Path() / "nothing").c_str(), 1);
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ::unsetenv("QEVO_COM4");
    EXPECT_TRUE(LinkUp());
    EXPECT_EQ(Remote()->Link().Port(), 2);
}

TEST_F(SerialPortTest, HelpOpensTopicSix) {
    DialogScript script;
    script.On(103, [&](CDialog& d) {
        Click(d, CSerialPortDlg::kHelp);
        // sendEvent delivers the key straight to the dialog and returns when it is handled, so
        // keyboard focus does not matter and the help request is recorded before Cancel. The
        // button and the key each ask once, hence 6 twice.
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &f1);
        Click(d, ui::IDCANCEL);
    });
    CSerialPortDlg dlg(nullptr);
    dlg.DoModal();
    EXPECT_EQ(helpContexts, (std::vector<unsigned>{6, 6}));
}

// The array index is one less than the port number: shown[1] is COM2 at the emulator, shown[3] is
// COM4 as redirected by the variable. COM1 is left as the environment has it, so it is compared
// with PortDeviceName(1) and not with a fixed path.
TEST_F(SerialPortTest, EachPortShowsTheDeviceItReaches) {
    Handheld handheld(2);
    ::setenv("QEVO_COM4", "/dev/null", 1);
    DialogScript script;
    std::string shown[4];
    script.On(103, [&](CDialog& d) {
        for (int i = 0; i < 4; ++i)
            shown[i] = static_cast<CSerialPortDlg&>(d).PortDeviceText(i);
        Click(d, ui::IDCANCEL);
    });
    CSerialPortDlg dlg(nullptr);
    dlg.DoModal();
    ::unsetenv("QEVO_COM4");
    EXPECT_EQ(shown[1], handheld.emu->PtyPath());
    EXPECT_EQ(shown[3], "/dev/null");
    EXPECT_EQ(shown[0], PortDeviceName(1));
}

// The first %d takes the number, %% becomes a single percent sign and the rest is copied as it
// stands. With port 4, "100%% COM%d %d" gives "100% COM4 %d": the second %d finds no number left.
// A lone % at the end must not make the scan run past the text.
TEST(PortMessage, OnlyOneNumberIsFilledIn) {
    struct Case {
        const char* pattern;
        int port;
        const char* text;
    } cases[] = {
        {"Attempting to connect to COM%d:", 3, "Attempting to connect to COM3:"},
        {"%s on COM%d", 2, "%s on COM2"}, // a text conversion stays text
        {"100%% COM%d %d", 4, "100% COM4 %d"},
        {"no number", 1, "no number"},
        {"trailing %", 1, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPortMessage(c.pattern, c.port), c.text) << c.pattern;
}

} // namespace
