// Unit fviewmemo of tb_visual: TFrmMemoView, a small window that shows a text in a memo and
// loads it from or saves it to a file. It closes itself when it loses the activation and frees
// itself when closed, telling its owner through OnCloseView.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "codes.h"
#include "rtlcodec.h"

class QAction;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TFrmMemoView : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    // A top-level window owned by AOwner (freed with it unless it closed first).
    explicit TFrmMemoView(QWidget *AOwner = nullptr);
    ~TFrmMemoView() override;

    // Raised from the close, with the form as sender; the form is freed right after, so a
    // reference the owner keeps is no longer valid once the handler returns.
    TNotifyEvent OnCloseView;

    bool ReadOnly() const { return FReadOnly; }
    // Read-only text can still be saved.
    void SetReadOnly(bool Value);
    // Accepted and ignored: the view shows plain text only.
    void SetRichText(bool Value);

    // Runs the open dialog and loads the chosen file into the memo (UTF-8 when valid, else
    // Windows-1250). A cancelled dialog changes nothing; EInOutError when the file cannot be read.
    void actLoadExecute();
    // Runs the save dialog and writes the memo's lines to the chosen file, each followed by the
    // line end of the file last loaded (CR LF otherwise), in its encoding (UTF-8 otherwise).
    // EInOutError when the file cannot be written.
    void actSaveExecute();
    void ewwClick();
    void BtnOKClick() {}
    void bcRichTextClick() {}

    // Components of the form, owned by it.
    QWidget *Panel1 = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QCheckBox *eww = nullptr;
    QPlainTextEdit *eMemo = nullptr;
    QAction *actLoad = nullptr;
    QAction *actSave = nullptr;
    TFileDialogRequest OpenDialog1;
    TFileDialogRequest SaveDialog1;

protected:
    void closeEvent(QCloseEvent *E) override;
    void changeEvent(QEvent *E) override;

private:
    void FormDeactivate();
    void FormClose();
    // The form's own file dialogs take the activation away; that is no reason to close.
    QString runOwnDialog(const TFileDialogRequest &Request);

    bool FReadOnly = false;
    int FOwnDialogs = 0;
    bool FClosed = false;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
    QString FLineEnd = QStringLiteral("\r\n");
};

// The form variable of the unit; nothing in the library sets it.
extern QPointer<TFrmMemoView> FrmMemoView;
