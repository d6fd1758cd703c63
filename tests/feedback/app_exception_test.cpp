/*
 * Checks the global error record g_error: what Set keeps, how a recorded error is thrown, which
 * message Report asks for, and how foreign exceptions and OS errors turn into codes. The fixture
 * puts a lambda in place of the message hook, so a report ends up as an entry in shown instead of
 * a dialog, and the tests read the requested ids and texts from there. A recorded code blocks
 * later ones until Clear or Report(true) removes it, so tests that record several codes in turn
 * depend on one of these between them.
 */
#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <vector>

namespace {

struct Shown {
    ui::MessageBoxSpec spec;
    // theApp.m_nHold as read inside the hook, since Report puts the old value back before it
    // returns.
    int16_t holdDuringDialog;
};

class ErrorRecordTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& s) {
            shown.push_back({s, theApp.m_nHold});
            return ui::IDOK;
        };
    }
    void TearDown() override {
        // The lambda captures this fixture, so it must not stay in the global hooks after the
        // test.
        ui::hooks().runMessage = nullptr;
        FreshRunTest::TearDown();
    }
    std::vector<Shown> shown;
};

TEST_F(ErrorRecordTest, FirstRecordedErrorWins) {
    g_error.Set(ErrCode(73, 95));
    // The whole second call is dropped, not just its code: severity stays 0 and the first text
    // stays empty.
    g_error.Set(ErrCode(70, 55), 1, "later");
    EXPECT_EQ(g_error.GetCode(), ErrCode(73, 95));
    EXPECT_EQ(g_error.m_severity, 0);
    EXPECT_STREQ(g_error.m_szText1, "");
}

TEST_F(ErrorRecordTest, KeepCodeAddsTextsAndHelpWithoutChangingTheCode) {
    g_error.Set(ErrCode(53, 51));
    g_error.Set(kKeepCode, 1, "COM2", nullptr, 9);
    EXPECT_EQ(g_error.GetCode(), ErrCode(53, 51));
    EXPECT_EQ(g_error.m_severity, 1);
    EXPECT_STREQ(g_error.m_szText1, "COM2");
    EXPECT_EQ(g_error.m_helpContext, 9);
}

TEST_F(ErrorRecordTest, ThrowErrorRecordsAndThrowsACopy) {
    try {
        g_error.ThrowError(ErrCode(62, 69));
        FAIL() << "no throw";
    } catch (const CAppException& e) {
        EXPECT_EQ(e.GetCode(), ErrCode(62, 69));
    }
    // The catch handled only the copy; the record itself still holds the code.
    EXPECT_EQ(g_error.GetCode(), ErrCode(62, 69));
}

TEST_F(ErrorRecordTest, ThrowIfErrorReturnsWhenNothingIsRecorded) {
    EXPECT_NO_THROW(g_error.ThrowIfError());
}

TEST_F(ErrorRecordTest, ReportShowsOnceWithNumberAndRestoresHold) {
    theApp.m_nHold = 3;
    g_error.Set(ErrCode(73, 95));
    g_error.Report(false);
    g_error.Report(false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].spec.dialog, 112);
    EXPECT_EQ(shown[0].spec.message, 73);
    // The two halves of the code part here: 73 picks the message, and 95 becomes its first text.
    EXPECT_EQ(shown[0].spec.text1, "95");
    EXPECT_EQ(shown[0].spec.caption, 37);
    EXPECT_EQ(shown[0].spec.icon, ui::Icon::Exclamation);
    EXPECT_EQ(shown[0].spec.button1, 21);
    EXPECT_EQ(shown[0].holdDuringDialog, 0);
    EXPECT_EQ(theApp.m_nHold, 3);
    // Report(FALSE) keeps the record: ThrowIfError rethrows it.
    EXPECT_THROW(g_error.ThrowIfError(), CAppException);
}

TEST_F(ErrorRecordTest, ReportPutsTheNumberIntoText2WhenText1IsTheCallers) {
    // Text 1 is taken, so 45 moves to text 2; severity 1 gives caption 38 and the information
    // icon.
    g_error.Set(ErrCode(49, 45), 1, "C:\\");
    g_error.Report(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].spec.text1, "C:\\");
    EXPECT_EQ(shown[0].spec.text2, "45");
    EXPECT_EQ(shown[0].spec.caption, 38);
    EXPECT_EQ(shown[0].spec.icon, ui::Icon::Information);
    EXPECT_EQ(g_error.GetCode(), 0u);
}

// A message that quotes its first text as a name gets no number there: "Specified Path '69'"
// would name a path that is no path.
TEST_F(ErrorRecordTest, ANameFieldGetsNoNumber) {
    res::MapResourceSet strings({{62, "Specified Path '%1' does not exist."},
                                 {73, "An unexpected internal file error (#%1) has occurred."}});
    const res::ResourceSet* saved = res::Current();
    res::SetCurrent(&strings);
    // The quotes around %1 make message 62 a name field: with B:\NOPE given, 69 goes to text 2,
    // and with no text it is left out altogether. Message 73 has %1 without quotes, so 95 fills
    // it.
    const struct {
        uint32_t code;
        const char* text1;
        const char* shownText1;
        const char* shownText2;
    } cases[] = {
        {ErrCode(62, 69), "B:\\NOPE", "B:\\NOPE", "69"},
        {ErrCode(62, 69), nullptr, "", ""},
        {ErrCode(73, 95), nullptr, "95", ""}, // a number field keeps its number
    };
    for (const auto& c : cases) {
        shown.clear();
        // Takes effect on each pass because Report(true) emptied the record on the one before.
        g_error.Set(c.code, 0, c.text1);
        g_error.Report(true);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].spec.text1, c.shownText1);
        EXPECT_EQ(shown[0].spec.text2, c.shownText2);
    }
    res::SetCurrent(saved);
}

TEST_F(ErrorRecordTest, SeverityAndHelpChooseCaptionIconAndDialog) {
    g_error.Set(ErrCode(60, 61), -1, nullptr, nullptr, 0);
    g_error.Report(true);
    g_error.Set(ErrCode(52, 50), 0, nullptr, nullptr, 19);
    g_error.Report(true);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].spec.caption, 39);
    EXPECT_EQ(shown[0].spec.icon, ui::Icon::Stop);
    // A help context of 19 switches the report to dialog 110, whose second button has label 22.
    EXPECT_EQ(shown[1].spec.dialog, 110);
    EXPECT_EQ(shown[1].spec.button2, 22);
    EXPECT_EQ(shown[1].spec.helpContext, 19);
}

TEST_F(ErrorRecordTest, RestoreCodeForgetsAFailureOfTheScope) {
    // QuietScope swallows the throw, returns false and takes the code back out of the record, so
    // the report below has nothing to show.
    bool done = QuietScope([] { g_error.ThrowError(ErrCode(73, 83)); });
    EXPECT_FALSE(done);
    EXPECT_EQ(g_error.GetCode(), 0u);
    g_error.Report(true);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ErrorRecordTest, ErrorScopeRecordsForeignExceptionsOnce) {
    EXPECT_FALSE(ErrorScope([] { throw std::bad_alloc(); }));
    EXPECT_EQ(g_error.GetCode(), ErrCode(56, 57));
    // diskFull alone would give ErrCode(63, 70), but 56/57 from the bad_alloc is still recorded.
    EXPECT_FALSE(ErrorScope([] { throw CFileException(CFileException::diskFull); }));
    EXPECT_EQ(g_error.GetCode(), ErrCode(56, 57)); // the first stays
}

TEST_F(ErrorRecordTest, OsErrorsBecomeTheirFileErrors) {
    struct Case {
        int os;
        uint32_t code;
    } cases[] = {
        {EACCES, ErrCode(61, 46)}, {EPERM, ErrCode(61, 46)},  {EROFS, ErrCode(61, 46)},
        {ENOENT, ErrCode(73, 83)}, {EIO, ErrCode(66, 47)},    {EINVAL, ErrCode(66, 47)},
        {EBADF, ErrCode(73, 96)},  {EMFILE, ErrCode(73, 88)}, {ENOSPC, ErrCode(63, 70)},
        {ENOMEM, ErrCode(56, 57)}, {EXDEV, ErrCode(73, 95)},
    };
    for (const auto& c : cases) {
        // Without this the first code, 61/46, would stay for every later errno.
        g_error.Clear();
        g_error.SetFromOsError(c.os);
        EXPECT_EQ(g_error.GetCode(), c.code) << "errno " << c.os;
    }
    g_error.Clear();
    // errno 0 means no error, so the record stays empty.
    g_error.SetFromOsError(0);
    EXPECT_EQ(g_error.GetCode(), 0u);
}

TEST(ReportExceptionTable, EveryExceptionClassAndCause) {
    struct Case {
        std::exception_ptr e;
        uint32_t code;
    };
    auto fe = [](int cause) { return std::make_exception_ptr(CFileException(cause)); };
    // Unlisted inputs have fallbacks: cause 99 gives 75/129, and a type outside the known classes,
    // such as runtime_error or a plain int, gives 75/132.
    std::vector<Case> cases = {
        {std::make_exception_ptr(std::bad_alloc()), ErrCode(56, 57)},
        {std::make_exception_ptr(CNotSupportedException()), ErrCode(75, 127)},
        {std::make_exception_ptr(CArchiveException()), ErrCode(75, 128)},
        {std::make_exception_ptr(CResourceException()), ErrCode(75, 130)},
        {std::make_exception_ptr(CUserException()), ErrCode(75, 131)},
        {fe(CFileException::generic), ErrCode(73, 95)},
        {fe(CFileException::fileNotFound), ErrCode(73, 83)},
        {fe(CFileException::badPath), ErrCode(62, 69)},
        {fe(CFileException::tooManyOpenFiles), ErrCode(73, 88)},
        {fe(CFileException::accessDenied), ErrCode(61, 46)},
        {fe(CFileException::invalidFile), ErrCode(73, 96)},
        {fe(CFileException::removeCurrentDir), ErrCode(73, 97)},
        {fe(CFileException::directoryFull), ErrCode(73, 90)},
        {fe(CFileException::badSeek), ErrCode(73, 91)},
        {fe(CFileException::hardIO), ErrCode(66, 47)},
        {fe(CFileException::sharingViolation), ErrCode(73, 98)},
        {fe(CFileException::lockViolation), ErrCode(73, 99)},
        {fe(CFileException::diskFull), ErrCode(63, 70)},
        {fe(CFileException::endOfFile), ErrCode(73, 93)},
        {fe(99), ErrCode(75, 129)},
        {std::make_exception_ptr(std::runtime_error("x")), ErrCode(75, 132)},
        {std::make_exception_ptr(42), ErrCode(75, 132)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        g_error.Clear();
        g_error.ReportException(cases[i].e);
        EXPECT_EQ(g_error.GetCode(), cases[i].code) << "case " << i;
    }
    // A thrown record is already recorded: nothing changes.
    g_error.Clear();
    g_error.ReportException(std::make_exception_ptr(CAppException()));
    EXPECT_EQ(g_error.GetCode(), 0u);
}

} // namespace
