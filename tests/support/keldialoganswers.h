// One object that answers every dialog hook a test program can reach, instead of a user: file and
// directory dialogs, message and question boxes, modal forms, input prompts, script forms and
// URLs. Answers are scripted by the test and taken in order; each hook is as before once the
// object goes. Only the hooks of the libraries the test program links are replaced.
#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <deque>
#include <functional>

#if __has_include("codes.h")
#include "codes.h"
#define KEL_ANSWERS_FOUNDATION 1
#endif
#if __has_include("dbffile.h")
#include "dbffile.h"
#endif
#if __has_include("tbedit.h")
#include "tbedit.h"
#define KEL_ANSWERS_CONTROLS 1
#endif
#if __has_include("kelscriptui.h")
#include "kelscriptui.h"
#define KEL_ANSWERS_SCRIPTUI 1
#endif
#if __has_include("kelfview.h") && __has_include("keluaction.h") && __has_include("keluglobal.h")
#include "kelfview.h"
#include "keluaction.h"
#include "keluglobal.h"
#define KEL_ANSWERS_CORE 1
#endif
#if __has_include("kelfmain.h") && __has_include("kelftreelist.h")
#include "kelfform.h"
#include "kelfmain.h"
#include "kelftreelist.h"
#define KEL_ANSWERS_SHELL 1
#endif

class ScopedDialogAnswers
{
public:
    // What a modal form is given: the test drives it (types, clicks OK); a form the test leaves
    // open is closed (Cancel).
    using TFormAnswer = std::function<void(QWidget *aForm)>;

    ScopedDialogAnswers()
    {
#ifdef KEL_ANSWERS_FOUNDATION
        m_fileDialog = GetFileDialogHook();
        SetFileDialogHook([this](const TFileDialogRequest &aRequest) {
            fileRequests << aRequest;
            return take(files, fileDefault);
        });
        m_dbfMessage = DbfShowMessage;
        DbfShowMessage = [this](const QString &aText) { messages << aText; };
#endif
#ifdef KEL_ANSWERS_CONTROLS
        m_editMessage = TbEditShowMessage;
        TbEditShowMessage = [this](const QString &aText) { messages << aText; };
#endif
#ifdef KEL_ANSWERS_SCRIPTUI
        m_scriptModal = kelscriptui::GetModalHook();
        kelscriptui::SetModalHook([this](kelscriptui::ScriptForm &aForm) {
            ++scriptForms;
            if (auto answer = take(scriptFormAnswers, std::function<int(kelscriptui::ScriptForm &)>()))
                return answer(aForm);
            return int(kelscriptui::mrCancel);
        });
#endif
#ifdef KEL_ANSWERS_CORE
        m_message = KelShowMessageHook;
        m_confirm = KelConfirmHook;
        m_modal = KelShowModalHook;
        m_input = KelInputQueryHook;
        m_url = OpenUrlHook;
        KelShowMessageHook = [this](const QString &aText) { messages << aText; };
        KelConfirmHook = [this](const QString &aText, bool aCancel) {
            questions << aText;
            return take(confirms, confirmDefault != mrNone ? confirmDefault : aCancel ? mrCancel : mrNo);
        };
        KelShowModalHook = [this](QWidget *aForm) {
            ++modals;
            const QPointer<QWidget> form(aForm);
            if (auto answer = take(forms, TFormAnswer()))
                answer(aForm);
            if (form && form->isVisible())
                form->close();
        };
        KelInputQueryHook = [this](const QString &aCaption, const QString &aPrompt, QString &aValue) {
            prompts << aCaption + u'/' + aPrompt;
            if (inputs.empty())
                return false;
            aValue = take(inputs, QString());
            return true;
        };
        OpenUrlHook = [this](const QUrl &aUrl) {
            urls << aUrl;
            return true;
        };
#endif
#ifdef KEL_ANSWERS_SHELL
        m_yesNo = ConfirmHook;
        m_save = SaveQuestionHook;
        m_treeMessage = TreeListMessageHook;
        ConfirmHook = [this](const QString &aText) {
            questions << aText;
            return take(yesNo, false);
        };
        SaveQuestionHook = [this](TFrm1Object *aForm) {
            questions << aForm->SaveQuestionText();
            return take(saves, TSaveAnswer::Cancel);
        };
        TreeListMessageHook = [this](QWidget *, const QString &aText) { messages << aText; };
#endif
    }

    ~ScopedDialogAnswers()
    {
#ifdef KEL_ANSWERS_FOUNDATION
        SetFileDialogHook(m_fileDialog);
        DbfShowMessage = m_dbfMessage;
#endif
#ifdef KEL_ANSWERS_CONTROLS
        TbEditShowMessage = m_editMessage;
#endif
#ifdef KEL_ANSWERS_SCRIPTUI
        kelscriptui::SetModalHook(m_scriptModal);
#endif
#ifdef KEL_ANSWERS_CORE
        KelShowMessageHook = m_message;
        KelConfirmHook = m_confirm;
        KelShowModalHook = m_modal;
        KelInputQueryHook = m_input;
        OpenUrlHook = m_url;
#endif
#ifdef KEL_ANSWERS_SHELL
        ConfirmHook = m_yesNo;
        SaveQuestionHook = m_save;
        TreeListMessageHook = m_treeMessage;
#endif
        // Forms that freed themselves go now, while what they refer to still exists.
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ScopedDialogAnswers(const ScopedDialogAnswers &) = delete;
    ScopedDialogAnswers &operator=(const ScopedDialogAnswers &) = delete;

    // Scripted answers, taken first to last; when none is left: the defaults below, else Cancel,
    // No, the empty text.
    std::deque<QString> files;  // file and directory dialogs: the chosen path
    std::deque<QString> inputs; // input prompts: the text typed (OK)
    std::deque<TFormAnswer> forms;
    QString fileDefault;
#ifdef KEL_ANSWERS_CORE
    std::deque<TModalResult> confirms;
    TModalResult confirmDefault = mrNone;
#endif
#ifdef KEL_ANSWERS_SHELL
    std::deque<bool> yesNo;
    std::deque<TSaveAnswer> saves;
#endif
#ifdef KEL_ANSWERS_SCRIPTUI
    std::deque<std::function<int(kelscriptui::ScriptForm &)>> scriptFormAnswers;
#endif

    // What was asked.
    QStringList messages;
    QStringList questions;
    QStringList prompts; // "caption/prompt"
    QList<QUrl> urls;
    int modals = 0;
    int scriptForms = 0;
#ifdef KEL_ANSWERS_FOUNDATION
    QList<TFileDialogRequest> fileRequests;
#endif

private:
    template <class T, class D> static T take(std::deque<T> &aQueue, D aDefault)
    {
        if (aQueue.empty())
            return T(aDefault);
        T first = std::move(aQueue.front());
        aQueue.pop_front();
        return first;
    }

#ifdef KEL_ANSWERS_FOUNDATION
    TFileDialogHook m_fileDialog;
    std::function<void(const QString &)> m_dbfMessage;
#endif
#ifdef KEL_ANSWERS_CONTROLS
    std::function<void(const QString &)> m_editMessage;
#endif
#ifdef KEL_ANSWERS_SCRIPTUI
    kelscriptui::ModalHook m_scriptModal;
#endif
#ifdef KEL_ANSWERS_CORE
    std::function<void(const QString &)> m_message;
    std::function<TModalResult(const QString &, bool)> m_confirm;
    std::function<void(QWidget *)> m_modal;
    std::function<bool(const QString &, const QString &, QString &)> m_input;
    std::function<bool(const QUrl &)> m_url;
#endif
#ifdef KEL_ANSWERS_SHELL
    std::function<bool(const QString &)> m_yesNo;
    std::function<TSaveAnswer(TFrm1Object *)> m_save;
    std::function<void(QWidget *, const QString &)> m_treeMessage;
#endif
};
