/*
 * EmuLink owns the drives, the emulator process started on them and the file system that talks to
 * it. The constructor publishes the pty's path before a test calls Connect(), which opens port 2
 * at 9600 baud; the destructor undoes this.
 */
#pragma once
// A remote file system connected to trellan-emu through COM2 (QEVO_COM2 names the pty).
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"
#include "tests/support/emu_process.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct EmuLink {
    explicit EmuLink(std::vector<std::string> extra = {}, bool withCard = true) {
        // Extra options follow the drive arguments on the emulator's command line.
        std::vector<std::string> args = drives.Args(withCard);
        args.insert(args.end(), extra.begin(), extra.end());
        emu = std::make_unique<qevo::test::EmuProcess>(args);
        ::setenv("QEVO_COM2", emu->PtyPath().c_str(), 1);
        test_support::ResetRunState();
    }
    ~EmuLink() {
        // The file system is destroyed while the emulator and its pty still exist.
        fs.reset();
        emu.reset();
        ::unsetenv("QEVO_COM2");
        test_support::ResetRunState();
    }
    bool Connect() {
        fs->SetPortAndBaud(2, 9600);
        return fs->Connect(nullptr, nullptr);
    }
    qevo::test::EmuDrives drives;
    std::unique_ptr<qevo::test::EmuProcess> emu;
    std::unique_ptr<CRemoteFileSys> fs = std::make_unique<CRemoteFileSys>();
};

// Number of lines of a file that contain `text`.
inline int CountLines(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}
