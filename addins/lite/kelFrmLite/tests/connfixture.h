// Fixture of the tests of the connection pages, the login prompt and the connection commands:
// kelLite and kelFrmLite loaded and started, and every message box, confirmation, modal dialog
// and file dialog answered by the test instead of a user.
#pragma once

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "codes.h"
#include "kelfview.h"
#include "litefixture.h"

class ConnTest : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
        m_message = KelShowMessageHook;
        m_confirm = KelConfirmHook;
        KelShowMessageHook = [this](const QString &aText) { messages << aText; };
        KelConfirmHook = [this](const QString &aText, bool) {
            questions << aText;
            return answer ? mrYes : mrNo;
        };
        // A modal dialog nobody answers is closed: Cancel (a failed connection asks for the login again).
        KelShowModalHook = [](QWidget *aForm) { aForm->close(); };
        SetFileDialogHook([this](const TFileDialogRequest &aRequest) {
            fileDialogs << aRequest;
            return fileAnswer;
        });
        start();
    }
    void TearDown() override
    {
        KelShowModalHook = nullptr;
        KelShowMessageHook = m_message;
        KelConfirmHook = m_confirm;
        SetFileDialogHook(nullptr);
        // Dialogs that freed themselves go now, while their objects still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LiteTest::TearDown();
    }
    // As a restart of the program with both plug-ins.
    TKelTblListObject *restartWithViewer()
    {
        loadLite();
        EXPECT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
        return start();
    }
    // A SQLite database of the test with one table.
    QString sqliteFile(const QString &aName = QStringLiteral("shop.sqlite"))
    {
        return database(aName,
                        {QStringLiteral("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name TEXT)")});
    }
    // A loopback port nobody listens on: a server that is down.
    static int closedPort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }

    QStringList messages;
    QStringList questions;
    bool answer = false;
    QList<TFileDialogRequest> fileDialogs;
    QString fileAnswer;

private:
    std::function<void(const QString &)> m_message;
    std::function<TModalResult(const QString &, bool)> m_confirm;
};
