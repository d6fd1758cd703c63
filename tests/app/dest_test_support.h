#pragma once
// What the tests of the destination choice share: the shipped module as the current
// resources, a fresh settings folder, card drives mapped to test folders, the handheld
// emulated on a pty behind a COM name, a script that answers each modal dialog, and a watch
// on the dialogs that open and the status texts they show.
#include "tests/app/click_support.h"
#include "tests/feedback/feedback_test_support.h"
#include "tests/support/child_guard.h"
#include "tests/support/emu_process.h"
#include "tests/support/fresh_run_state.h"

#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/progress_dlg.h"
#include "link/remote_file_sys.h"
#include "platform/drive_table.h"
#include "platform/profile.h"
#include "platform/ui_hooks.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>

#include <csignal>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace desttest {

namespace fs = std::filesystem;
using Action = std::function<void(CDialog&)>;

// A left click at the button's place, as the user's mouse gives it.
inline void Click(CDialog& d, int id) {
    auto* button = d.Item<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << "dialog " << d.TemplateId() << " has no button " << id;
    ClickAt(button);
}
inline Action Press(int id) {
    return [id](CDialog& d) { Click(d, id); };
}
// Picks a radio button, then presses OK.
inline Action Choose(int radio) {
    return [radio](CDialog& d) {
        Click(d, radio);
        Click(d, ui::IDOK);
    };
}

// Answers each modal dialog with the next action queued for its template; the progress
// dialog runs on by itself. A dialog with no action left fails the test and is cancelled.
class DialogScript {
  public:
    DialogScript() {
        CDialog::SetModalHook([this](CDialog& d) {
            const uint16_t id = d.TemplateId();
            if (id == 102)
                return;
            seen.push_back(id);
            auto& queue = m_steps[id];
            if (queue.empty()) {
                ADD_FAILURE() << "dialog " << id << " was not expected";
                d.EndDialog(ui::IDCANCEL);
                return;
            }
            Action next = std::move(queue.front());
            queue.pop_front();
            next(d);
        });
    }
    ~DialogScript() { CDialog::SetModalHook(nullptr); }
    DialogScript& On(uint16_t id, Action action) {
        m_steps[id].push_back(std::move(action));
        return *this;
    }
    std::vector<uint16_t> seen; // every dialog answered, in order

  private:
    std::map<uint16_t, std::deque<Action>> m_steps;
};

// Sees every dialog that is shown and the status texts the progress dialog takes.
class DialogWatch : public QObject {
  public:
    DialogWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~DialogWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::vector<uint16_t> shown;
    std::vector<std::string> statusTexts;
    int Count(uint16_t id) const { return int(std::count(shown.begin(), shown.end(), id)); }

  protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        if (e->type() == QEvent::Show && target->isWidgetType()) {
            if (auto* d = qobject_cast<CDialog*>(target))
                shown.push_back(d->TemplateId());
        } else if (static_cast<unsigned>(e->type()) == g_msgUpdateStatus) {
            if (auto* p = qobject_cast<CProgressDlg*>(target); p && p->m_pszStatus)
                statusTexts.push_back(p->m_pszStatus);
        }
        return false;
    }
};

// The handheld on a pty, reached as COMn.
class Handheld {
  public:
    explicit Handheld(int port, bool withCard = true, std::vector<std::string> extra = {})
        : m_var("QEVO_COM" + std::to_string(port)) {
        std::vector<std::string> args = drives.Args(withCard);
        args.insert(args.end(), extra.begin(), extra.end());
        emu = std::make_unique<qevo::test::EmuProcess>(args);
        ::setenv(m_var.c_str(), emu->PtyPath().c_str(), 1);
    }
    ~Handheld() {
        Resume();
        ::unsetenv(m_var.c_str());
    }
    // A stopped emulator keeps its pty but answers nothing: a device switched off.
    void Pause() {
        ::kill(emu->Pid(), SIGSTOP);
        m_paused = true;
    }
    void Resume() {
        if (m_paused)
            ::kill(emu->Pid(), SIGCONT);
        m_paused = false;
    }
    qevo::test::EmuDrives drives;
    std::unique_ptr<qevo::test::EmuProcess> emu;

  private:
    std::string m_var;
    bool m_paused = false;
};

// Another program holding a port: a child process with the device open and locked.
class PortHolder {
  public:
    explicit PortHolder(const std::string& device) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const pid_t self = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            qevo::test::TieToParent(self);
            int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            if (fd >= 0)
                ::flock(fd, LOCK_EX);
            char c = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        m_held = c == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~PortHolder() {
        if (m_pid > 0)
            qevo::test::EndGroup(m_pid, SIGKILL, std::chrono::seconds(10));
    }
    bool Held() const { return m_held; }

  private:
    pid_t m_pid = -1;
    bool m_held = false;
};

// A fresh application state with a destination object, a settings folder of its own, card
// drives A: and E: mapped to test folders, and the message dialogs recorded instead of shown.
class DestTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        RegisterAppMessages();
        ::setenv("QEVO_CONFIG_DIR", (dir.Path() / "config").c_str(), 1);
        fs::create_directories(cardA);
        fs::create_directories(cardE);
        ::setenv("QEVO_DRIVE_A", cardA.c_str(), 1);
        ::setenv("QEVO_DRIVE_E", cardE.c_str(), 1);
        platform::RefreshDrives();
        theApp.m_pDest = new CDestFileSys;
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& spec) {
            messages.push_back(spec);
            return ui::IDOK;
        };
        ui::hooks().help = [this](unsigned context) { helpContexts.push_back(context); };
    }
    void TearDown() override {
        CDialog::SetModalHook(nullptr);
        FreshRunTest::TearDown();
        ui::hooks().runMessage = nullptr;
        ui::hooks().help = nullptr;
        ::unsetenv("QEVO_CONFIG_DIR");
        ::unsetenv("QEVO_DRIVE_A");
        ::unsetenv("QEVO_DRIVE_E");
        platform::RefreshDrives();
    }

    fs::path SettingsPath() const { return dir.Path() / "config" / "instalr.ini"; }
    void WriteSettings(const std::string& text) {
        fs::create_directories(SettingsPath().parent_path());
        std::ofstream(SettingsPath()) << text;
    }
    std::string ReadSettings() const {
        std::ifstream in(SettingsPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    CRemoteFileSys* Remote() const { return theApp.m_pDest->GetRemote(); }
    bool LinkUp() const { return Remote() && Remote()->Link().IsConnected(); }
    // The message ids shown so far.
    std::vector<uint16_t> MessageIds() const {
        std::vector<uint16_t> ids;
        for (const auto& m : messages)
            ids.push_back(m.message);
        return ids;
    }

    qttest::ShippedModule module;
    qevo::test::TempDir dir;
    fs::path cardA = dir.Path() / "cardA";
    fs::path cardE = dir.Path() / "cardE";
    std::vector<ui::MessageBoxSpec> messages;
    std::vector<unsigned> helpContexts;
};

} // namespace desttest
