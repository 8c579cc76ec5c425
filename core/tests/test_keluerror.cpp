#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "kelservicetest.h"
#include "keluerror.h"
#include "tbmodal.h"

class ErrorObject : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        writeFile(app + "en.lng", "error.cannot_save=Cannot save %s\r\nunknown_error=Unknown error\r\n"
                                  "error.bad_format=Value %d of %d\r\n");
        start();
        kelError = &error;
        error.OnError = [this](const QString &text, TSetKelRaiseType flags) {
            reported.append(text);
            lastFlags = flags;
        };
    }
    void TearDown() override
    {
        kelError = nullptr;
        KelServiceTest::TearDown();
    }
    TKelErrorObject error;
    QStringList reported;
    TSetKelRaiseType lastFlags;
};

TEST_F(ErrorObject, ErrExcept_isTrueOnlyForAnErrorFlagSinceTheLastErrTry)
{
    ErrTry();
    EXPECT_FALSE(ErrExcept());
    ErrRaise(0, "", "x", "m", {ttWarning});
    EXPECT_FALSE(ErrExcept());
    ErrRaise(0, "", "x", "m", {ttError, ttStatus});
    EXPECT_TRUE(ErrExcept());
    ErrTry();
    EXPECT_FALSE(ErrExcept());
}

TEST_F(ErrorObject, ErrRaise_passesTheFormattedTextAndFlagsToTheCallback_andKeepsTheLastError)
{
    ErrRaise(107, "connect", "cannot_save", "table x", {ttError});
    ErrRaise(108, "table", "no_such_key", "detail", {ttCaution});
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0], "Cannot save table x\r\ntable x");
    EXPECT_EQ(reported[1], "Unknown error\r\nno_such_key\r\ndetail");
    EXPECT_EQ(lastFlags, TSetKelRaiseType({ttCaution}));
    EXPECT_EQ(error.TypeObject, 108);
    EXPECT_EQ(error.Module, "table");
    EXPECT_EQ(error.Code, "no_such_key");
}

TEST_F(ErrorObject, ErrText_givesTheKeyTextWithAnEmptyMessage)
{
    ErrRaise(0, "", "other", "m", {ttError});
    EXPECT_EQ(ErrText("cannot_save"), "Cannot save \r\n");
    EXPECT_EQ(error.Code, "cannot_save");
    EXPECT_FALSE(ErrExcept());
    EXPECT_TRUE(reported.size() == 1);
}

TEST_F(ErrorObject, textThatDoesNotFitOneString_failsInGetError_butErrRaiseStillReports)
{
    error.SetCode("bad_format");
    EXPECT_THROW(error.GetError(), EConvertError);
    EXPECT_NO_THROW(ErrRaise(0, "", "bad_format", "m", {ttError}));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith("Value %d of %d\r\nm")) << reported[0].toStdString();
    EXPECT_TRUE(ErrExcept());
}

TEST_F(ErrorObject, withoutCallback_theErrorIsOnlyKept)
{
    error.OnError = nullptr;
    ErrRaise(1, "mod", "cannot_save", "x", {ttError});
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(ErrExcept());
}

TEST_F(ErrorObject, withoutErrorObject_anErrorGoesToTheLog)
{
    kelError = nullptr;
    EXPECT_NO_THROW(ErrRaise(1, "mod", "cannot_save", "detail text", {ttError}));
    EXPECT_FALSE(ErrExcept());
    EXPECT_TRUE(logText().contains("detail text"));
}

TEST_F(ErrorObject, pageAddresses_encodeEveryValue_andNeedAnHttpBase)
{
    ErrRaise(107, "connect & co", "cannot_save", "x", {ttError});
    const QUrl help = error.HelpAddress("https://help.example.org/default.asp");
    EXPECT_EQ(help.toString(), "https://help.example.org/default.asp?page=help_read.asp%7Ctypeobject=107%7C"
                               "helptype=Help%7Cmodul=connect %26 co%7Clangna=CZ%7Ccode=cannot_save");

    const QUrl feedback =
        error.FeedbackAddress("http://help.example.org/x.asp?site=1", "Memo", "line 1\r\nline#2&x=3",
                              "mine&yours", "kelLite.so", "1.0 build 7");
    const QByteArray encoded = feedback.toEncoded();
    EXPECT_TRUE(
        encoded.startsWith("http://help.example.org/x.asp?site=1&page=help_post.asp%7Ctypeobject=107%7C"))
        << encoded.toStdString();
    EXPECT_TRUE(encoded.contains("%7Cdescription=line%201%0D%0Aline%232%26x%3D3%7C"))
        << encoded.toStdString();
    EXPECT_TRUE(encoded.contains("%7Cmessage=mine%26yours%7Clibrary=kelLite.so%7Cversion=1.0%20build%207"))
        << encoded.toStdString();
    EXPECT_TRUE(feedback.fragment().isEmpty());
    // Only "site=1&" separates parameters; the other three are inside encoded values.
    EXPECT_EQ(feedback.query(QUrl::PrettyDecoded).count('&'), 1);

    for (const char *base : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "not a url"})
        EXPECT_TRUE(error.HelpAddress(base).isEmpty()) << base;
}

// The host's routine for errors, as the main window sets it.
class ErrorWindow : public ErrorObject
{
protected:
    void SetUp() override
    {
        ErrorObject::SetUp();
        ensureApplication();
        mainWindow = std::make_unique<QWidget>();
        error.OnError = [this](const QString &text, TSetKelRaiseType aRaise) {
            if (!FrmError)
                FrmError = new TFrmError(mainWindow.get());
            FrmError->show();
            FrmError->AddError(text, aRaise);
            Properties->WriteToLog(text);
        };
    }
    void TearDown() override
    {
        delete FrmError;
        mainWindow.reset();
        ErrorObject::TearDown();
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<QWidget> mainWindow;
};

TEST_F(ErrorWindow, errorsWhileOpenShareTheWindow_okClearsIt_andTheNextErrorMakesANewOne)
{
    ErrRaise(107, "connect", "cannot_save", "table a", {ttError});
    ErrRaise(107, "connect", "cannot_save", "table b", {ttError});
    ASSERT_NE(FrmError, nullptr);
    QPointer<TFrmError> first = FrmError;
    EXPECT_TRUE(first->isVisible());
    // Over the main window only: a dialog opened after it is never hidden behind it.
    EXPECT_FALSE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(first->windowTitle(), "Error");
    const QString shown = first->eError->toPlainText();
    EXPECT_TRUE(shown.contains("Cannot save table a")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Cannot save table b")) << shown.toStdString();
    EXPECT_TRUE(logText().contains("Cannot save table b"));

    first->bOk->click();
    EXPECT_EQ(FrmError, nullptr);
    EXPECT_TRUE(first->eError->toPlainText().isEmpty());
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    ErrRaise(0, "", "cannot_save", "c", {ttError});
    ASSERT_NE(FrmError, nullptr);
    EXPECT_TRUE(FrmError->eError->toPlainText().startsWith("Cannot save c"));
    EXPECT_FALSE(FrmError->eError->toPlainText().contains("table a"));
}

TEST_F(ErrorWindow, title_followsTheGravestFlagsShown_untilOk)
{
    struct Case {
        QList<TSetKelRaiseType> raised;
        const char *title;
    };
    const Case cases[] = {
        {{{ttStatus}}, "Information"},
        {{{ttWarning}}, "Warning"},
        {{{ttCaution}}, "Warning"},
        {{{ttError}}, "Error"},
        {{{}}, "Error"}, // an exception reported without flags
        {{{ttStatus}, {ttWarning}, {ttStatus}}, "Warning"},
        {{{ttWarning}, {ttError, ttWarning}}, "Error"},
    };
    for (const Case &c : cases) {
        for (TSetKelRaiseType raise : c.raised)
            ErrRaise(0, "", "cannot_save", "x", raise);
        ASSERT_NE(FrmError, nullptr);
        EXPECT_EQ(FrmError->windowTitle(), c.title);
        FrmError->bOk->click();
        flushDeletes();
    }
}

TEST_F(ErrorWindow, dialogsNeverBelongToIt_butToTheWindowItStandsOver)
{
    mainWindow->resize(600, 400);
    mainWindow->show();
    ErrRaise(0, "", "cannot_save", "x", {ttError});
    ASSERT_NE(FrmError, nullptr);
    FrmError->activateWindow();
    QApplication::setActiveWindow(FrmError);
    EXPECT_EQ(TbDialogOwner(), mainWindow.get());
}

TEST_F(ErrorWindow, closedWithoutOk_theGlobalForgetsTheWindow)
{
    ErrRaise(0, "", "cannot_save", "x", {ttError});
    ASSERT_NE(FrmError, nullptr);
    FrmError->close();
    flushDeletes();
    EXPECT_EQ(FrmError, nullptr);
    ErrRaise(0, "", "cannot_save", "y", {ttError});
    EXPECT_NE(FrmError, nullptr);
}

TEST_F(ErrorWindow, reportPart_togglesTheHeight_andSendsTheReportOnlyWithAnAddress)
{
    ErrRaise(107, "connect", "cannot_save", "x", {ttError});
    TFrmError *w = FrmError;
    EXPECT_EQ(w->height(), 168);
    EXPECT_FALSE(w->ViewReport());
    EXPECT_FALSE(w->eMessage->isVisible());
    EXPECT_EQ(w->GetHelpType(), "Error");

    w->bSendError->click(); // shows the report part
    EXPECT_TRUE(w->ViewReport());
    // 294, or more where the style's controls need it: the message type row is never crushed
    EXPECT_GE(w->height(), 294);
    EXPECT_GE(w->rHelpType->height(), w->rHelpType->minimumSizeHint().height());
    EXPECT_TRUE(w->bSendError->font().bold());
    EXPECT_TRUE(w->eMessage->isVisible());
    EXPECT_EQ(w->eMessage->toPlainText(), "Enter your message this...");
    EXPECT_TRUE(opened.isEmpty());

    w->SetHelpTypeIndex(2);
    EXPECT_EQ(w->GetHelpType(), "Support");
    w->eMessage->setPlainText("it broke");
    w->bSendError->click(); // no feedback address: nothing opens
    EXPECT_TRUE(opened.isEmpty());
    Properties->SetSetting("feedback_url", "https://feedback.example.org/post.asp");
    w->bSendError->click();
    ASSERT_EQ(opened.size(), 1);
    const QString sent = opened[0].toString();
    EXPECT_TRUE(sent.contains("help_post.asp")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("helptype=Support")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("message=it broke")) << sent.toStdString();

    w->bHelp->click(); // no help address
    EXPECT_EQ(opened.size(), 1);
    Properties->SetSetting("help_url", "https://help.example.org/");
    w->bHelp->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[1].toString().contains("help_read.asp")) << opened[1].toString().toStdString();

    w->SetViewReport(false);
    EXPECT_EQ(w->height(), 168);
}

// The keys of a message box: Enter and Space press the focused button (OK at first), Esc closes
// as OK does, Tab moves from the text to OK and on over the buttons.
TEST_F(ErrorWindow, keys_closeAsOkDoes_orPressTheButtonTabbedTo)
{
    using Keys = QList<Qt::Key>;
    const struct {
        const char *name;
        bool fromText; // the error text has the focus first, not OK
        Keys keys;
        bool closed;
    } cases[] = {
        {"Enter", false, {Qt::Key_Return}, true},
        {"keypad Enter", false, {Qt::Key_Enter}, true},
        {"Space", false, {Qt::Key_Space}, true},
        {"Esc", false, {Qt::Key_Escape}, true},
        {"Enter in the text", true, {Qt::Key_Return}, true},
        {"Esc in the text", true, {Qt::Key_Escape}, true},
        {"Tab from the text, Enter", true, {Qt::Key_Tab, Qt::Key_Return}, true},
        {"Tab from OK, Enter: Send Error", false, {Qt::Key_Tab, Qt::Key_Return}, false},
    };
    mainWindow->resize(600, 400);
    mainWindow->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ErrRaise(0, "", "cannot_save", "x", {ttError});
        QPointer<TFrmError> w = FrmError;
        ASSERT_NE(w, nullptr);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(QApplication::focusWidget(), w->bOk);
        if (c.fromText)
            w->eError->setFocus(Qt::MouseFocusReason);
        for (Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(FrmError == nullptr, c.closed);
        EXPECT_EQ(w && w->isVisible(), !c.closed);
        if (!c.closed) {
            EXPECT_TRUE(w->ViewReport());
            w->bOk->click();
        }
        flushDeletes();
    }
}

// Help opens the help page of the error; with no help address there is nothing to show and the
// button is not there.
TEST_F(ErrorWindow, helpButton_isShownOnlyWithAHelpAddress)
{
    ErrRaise(0, "", "cannot_save", "x", {ttError});
    ASSERT_NE(FrmError, nullptr);
    EXPECT_FALSE(FrmError->bHelp->isVisible());
    Properties->SetSetting("help_url", "https://help.example.org/");
    ErrRaise(0, "", "cannot_save", "y", {ttError});
    EXPECT_TRUE(FrmError->bHelp->isVisible());
    QTest::mouseClick(FrmError->bHelp, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toString().contains("help_read.asp")) << opened[0].toString().toStdString();
}
