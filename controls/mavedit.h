// Unit MavEdit of tb_visual: the earlier generation of field-bound single-line edits, kept for
// code and scripts. They bind to a TMavField as the TbEdit controls do; the plain edit follows
// the field through its second handler, after the owning object's own.
#pragma once

#include <QLineEdit>

#include "tbedit.h"

// Single-line edit of text; it follows the field after the owning object's handler, which keeps
// running (edits through it still mark the object changed).
class TMavEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TMavEdit(QWidget *Parent = nullptr);
    ~TMavEdit() override;

    TMavField *Field() const { return FLink.Field(); }
    // nullptr empties the edit and does nothing else.
    virtual void SetField(TMavField *F);
    virtual void ChangeField(TMavField *F);
    // Writes the trimmed text; a value the field finds invalid stays stored, and the edit takes
    // the focus back with "Nesprávný formát zápisu položky!".
    virtual void ExitEdit(QObject *Sender);

    TNotifyEvent OnExit;

protected:
    void focusOutEvent(QFocusEvent *E) override;
    TTbFieldLink FLink;
};

// Edit of a floating-point number shown and stored with the decimal separator of the format
// settings; RangeLo and RangeHi (0 = no bound) only warn.
class TMavFloatEdit : public TMavEdit
{
    Q_OBJECT
public:
    explicit TMavFloatEdit(QWidget *Parent = nullptr);
    double RangeLo = 0;
    double RangeHi = 0;
    // Becomes the field's change handler (OnChange).
    void SetField(TMavField *F) override;
    // nullptr empties the edit. Text that is no number, or a number out of range, is reported.
    void ChangeField(TMavField *F) override;
    void ExitEdit(QObject *Sender) override;
};

// Edit of a date: any text is stored as typed (trimmed), without a check.
class TMavDateEdit : public TMavEdit
{
    Q_OBJECT
public:
    explicit TMavDateEdit(QWidget *Parent = nullptr);
    // Becomes the field's change handler (OnChange); nullptr leaves the text.
    void SetField(TMavField *F) override;
    void ChangeField(TMavField *F) override;
    void ExitEdit(QObject *Sender) override;
};
