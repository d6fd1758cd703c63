/*
 * Starts Qt once for a window test program and supplies the resource data its dialogs are built
 * from. A global test environment creates the application and installs the hooks before the first
 * test runs. Tests describe dialogs with Ctl and Dlg and store them in a TemplateSet.
 * ScopedResources then makes that set the one the program looks things up in, and puts the earlier
 * sets back when it is destroyed, so the set must outlive it. SaveScreen draws a finished dialog
 * into a PNG file in the folder ScreensDir provides.
 */
#pragma once
// What the window tests share: one QApplication with the Qt hooks, a resource set with
// dialog templates, and pictures of dialogs saved under the build folder.
#include "platform/dialog_template.h"
#include "platform/format.h"
#include "platform/qt/dialog.h"
#include "platform/qt/qt_hooks.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <map>

namespace qttest {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and not locals of this function.
        static int argc = 1;
        static char name[] = "qevo_window_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
        qtui::InstallQtHooks();
    }
};

// An inline variable exists once in the program however many test sources include this header, so
// the environment is registered once. The test framework takes ownership of it.
inline ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A resource set with templates, for tests.
class TemplateSet : public res::MapResourceSet {
  public:
    using res::MapResourceSet::MapResourceSet;
    // The pointer leads into the map. It stays valid when other ids are added, but adding the same
    // id again changes the template it points to. An unknown id gives null.
    const res::DialogTemplate* GetDialog(uint16_t id) const override {
        auto it = m_dialogs.find(id);
        return it == m_dialogs.end() ? nullptr : &it->second;
    }
    // Stores the template under its own id, replacing any earlier one with that id.
    void AddDialog(res::DialogTemplate t) { m_dialogs[t.id] = std::move(t); }

  private:
    std::map<uint16_t, res::DialogTemplate> m_dialogs;
};

// Coordinates and sizes are in dialog units and are narrowed to 16 bits. The default style makes
// the control a tab stop, so labels and icons pass 0.
inline res::ControlTemplate Ctl(res::ControlKind kind, int id, const char* text, int x, int y,
                                int cx, int cy, uint32_t style = res::csTabStop) {
    res::ControlTemplate c;
    c.kind = kind;
    c.id = static_cast<int16_t>(id);
    c.text = text;
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.cx = static_cast<int16_t>(cx);
    c.cy = static_cast<int16_t>(cy);
    c.style = style;
    return c;
}

inline res::DialogTemplate Dlg(uint16_t id, const char* caption, const char* font, int size, int cx,
                               int cy, std::vector<res::ControlTemplate> controls) {
    res::DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.fontName = font;
    t.fontSize = static_cast<uint16_t>(size);
    t.cx = static_cast<int16_t>(cx);
    t.cy = static_cast<int16_t>(cy);
    // An empty caption gives a dialog with only a modal frame. The first character is read here,
    // so the caption must not be null.
    t.style = *caption ? (res::dsCaption | res::dsSysMenu | res::dsModalFrame) : res::dsModalFrame;
    t.controls = std::move(controls);
    return t;
}

// The message dialogs as the program carries them.
inline void AddMessageTemplates(TemplateSet& set) {
    using K = res::ControlKind;
    // The three differ in their buttons: 110 has OK and Help, 111 adds Cancel, and 112 has OK
    // alone. Their icon and text entries start empty.
    set.AddDialog(Dlg(110, "Installer", "System", 10, 110, 52,
                      {Ctl(K::DefPushButton, 1, "OK", 10, 32, 40, 14),
                       Ctl(K::PushButton, 1031, "&Help", 60, 32, 40, 14),
                       Ctl(K::Icon, 1036, "", 6, 6, 0, 0, 0),
                       Ctl(K::CenterText, 1032, "", 32, 10, 68, 8, 0)}));
    set.AddDialog(Dlg(111, "Installer", "System", 10, 160, 52,
                      {Ctl(K::DefPushButton, 1, "OK", 10, 32, 40, 14),
                       Ctl(K::PushButton, 2, "Cancel", 60, 32, 40, 14),
                       Ctl(K::PushButton, 1033, "&Help", 110, 32, 40, 14),
                       Ctl(K::Icon, 1034, "", 6, 6, 0, 0, 0),
                       Ctl(K::CenterText, 1035, "", 32, 10, 118, 8, 0)}));
    set.AddDialog(
        Dlg(112, "Installer", "System", 10, 110, 52,
            {Ctl(K::DefPushButton, 1, "OK", 35, 32, 40, 14), Ctl(K::Icon, 1037, "", 6, 6, 0, 0, 0),
             Ctl(K::CenterText, 1038, "", 32, 10, 68, 8, 0)}));
}

inline void AddButtonStrings(TemplateSet& set) {
    set.SetString(21, "OK");
    set.SetString(22, "&Help");
    set.SetString(23, "E&xit");
    set.SetString(24, "Cancel");
    set.SetString(25, "&Yes");
    set.SetString(26, "&No");
}

// Makes `set` both the program's and the current resources while the test runs.
class ScopedResources {
  public:
    explicit ScopedResources(const res::ResourceSet* set)
        : m_program(res::Program()), m_current(res::Current()) {
        res::SetProgram(set);
        res::SetCurrent(set);
    }
    ~ScopedResources() {
        res::SetProgram(m_program);
        res::SetCurrent(m_current);
    }

  private:
    const res::ResourceSet* m_program;
    const res::ResourceSet* m_current;
};

// The folder the pictures of dialogs go to: screens/ under the build folder.
inline QString ScreensDir() {
    const char* build = std::getenv("QEVO_BUILD_DIR");
    QDir dir(QString::fromUtf8(build ? build : "."));
    // Succeeds as well when the folder is already there, so every caller can ask for it.
    dir.mkpath(QStringLiteral("screens"));
    return dir.absoluteFilePath(QStringLiteral("screens"));
}

// Saves a picture of a dialog as the user sees it: a caption bar over its client area.
inline bool SaveScreen(QWidget& w, const QString& name) {
    const QPixmap client = w.grab();
    const bool caption =
        !(w.windowFlags() & Qt::FramelessWindowHint) && (w.windowFlags() & Qt::WindowTitleHint);
    const int bar = caption ? 20 : 0;
    // The extra two pixels each way leave a black line around the picture. A client area of 200 by
    // 100 gives an image of 202 by 122 with a caption and 202 by 102 without.
    QImage image(client.width() + 2, client.height() + bar + 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    if (caption) {
        p.fillRect(QRect(1, 1, client.width(), bar), QColor(0, 0, 128));
        p.setPen(Qt::white);
        QFont f = w.font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(1, 1, client.width(), bar), Qt::AlignCenter, w.windowTitle());
    }
    p.drawPixmap(1, 1 + bar, client);
    // The painter has to finish with the image before it is saved.
    p.end();
    return image.save(QDir(ScreensDir()).absoluteFilePath(name + QStringLiteral(".png")));
}

} // namespace qttest
