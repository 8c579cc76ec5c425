// Login prompt of Kelbase: the modal dialog that asks for a login and a password, its two edits
// bound to a small field record of its own ("login" and "passwd") that the caller fills before
// showing it and reads back afterwards.
#pragma once

#include <memory>

#include "kelflangform.h"
#include "kelfview.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class TMavFields;
class TTbEdit;

class TFrmLoginPrompt : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmLoginPrompt(QWidget *aOwner = nullptr);
    // Frees the record; FrmLoginPrompt forgets the form.
    ~TFrmLoginPrompt() override;

    QLabel *lCaption = nullptr;         // "Enter your Login and Password"
    QLabel *Label1 = nullptr;           // "Login:"
    QLabel *Label2 = nullptr;           // "Password:"
    TTbEdit *eLogin = nullptr;          // bound to "login"
    TTbEdit *ePasswd = nullptr;         // bound to "passwd", shown as "*"
    QPushButton *bOk = nullptr;         // default button, result mrOk
    QPushButton *bCancel = nullptr;     // result mrCancel
    std::unique_ptr<TMavFields> Fields; // "login" and "passwd", both strings
    TModalResult ModalResult = mrNone;

    // Shows the form modally (KelShowModal); mrOk or mrCancel. The form frees itself on close,
    // once the caller has returned to the event loop: read Fields before that.
    TModalResult ShowModal();
    // The edits hand their text to their fields, then the dialog closes with mrOk.
    void bOkClick();
    // Closes the dialog with mrCancel.
    void bCancelClick();

protected:
    // Esc cancels, as in any dialog.
    void keyPressEvent(QKeyEvent *aEvent) override;
};

// The login prompt while it exists; nil otherwise.
extern TFrmLoginPrompt *FrmLoginPrompt;
