/*
 * Runs the message dialog a spec asks for, over the main window or a given parent, and reduces its
 * result to IDOK or IDCANCEL. InstallMessageHook puts it in the ui hooks and must run before
 * messages can arrive here that way.
 */
#include "feedback/message_hook.h"

#include "feedback/message_dlg.h"
#include "platform/run_state.h"

#include <cstdio>

int RunMessageDialog(const ui::MessageBoxSpec& spec) {
    return RunMessageDialogOver(spec, platform::g_run.m_pMainWnd);
}

int RunMessageDialogOver(const ui::MessageBoxSpec& spec, QWidget* parent) {
    // A text the spec does not have is passed as null, which keeps it distinct from one that is
    // present but empty.
    const char* text1 = spec.hasText1 ? spec.text1.c_str() : nullptr;
    const char* text2 = spec.hasText2 ? spec.text2.c_str() : nullptr;
    int result;
    if (spec.dialog == 110) {
        CMessageDlg dlg(parent, spec.caption, spec.icon, spec.button1, spec.button2,
                        spec.helpContext, spec.message, text1, text2);
        result = dlg.DoModal();
    } else if (spec.dialog == 111) {
        CQuestionDlg dlg(parent, spec.caption, spec.icon, spec.button1, spec.button2, spec.button3,
                         spec.helpContext, spec.message, text1, text2);
        result = dlg.DoModal();
    } else {
        // Any number other than 110 or 111 lands here, and buttons 2 and 3 of the spec are
        // ignored.
        CNoticeDlg dlg(parent, spec.caption, spec.icon, spec.button1, spec.helpContext,
                       spec.message, text1, text2);
        result = dlg.DoModal();
    }
    if (result == -1) {
        // No template to show it with: the text still reaches the user, and a question is
        // answered "no", the answer that changes nothing.
        std::fprintf(stderr, "%s\n", MessageText(spec.message, text1, text2).c_str());
        return ui::IDCANCEL;
    }
    // Callers see two answers only: every result but IDOK counts as cancel.
    return result == ui::IDOK ? ui::IDOK : ui::IDCANCEL;
}

void InstallMessageHook() {
    ui::hooks().runMessage = RunMessageDialog;
}
