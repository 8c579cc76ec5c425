// Navigation button of Kelbase list viewers: a small speed button bound to a list object that
// moves its active item (previous, next) or stands for a command the form supplies through the
// click event (add, delete, edit, OK, cancel, find), and enables itself from the list's state.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <functional>

class TKelListObject;

enum TKelNavigButtonStyle { bsPrev, bsNext, bsAdd, bsDel, bsEdit, bsOk, bsCancel, bsFind };

class TKelNavigButton : public QToolButton
{
    Q_OBJECT
public:
    // aOwner is the form: the buttons of one owner refresh each other after a click.
    explicit TKelNavigButton(QWidget *aOwner);

    std::function<void(QObject *Sender)> OnClick; // the form's click event

    TKelNavigButtonStyle ButtonStyle() const { return m_style; }
    // Stores the style, takes its glyph, then RefreshEnabled.
    void SetButtonStyle(TKelNavigButtonStyle aStyle);
    // The bound list (not owned; unbind it before it goes away); nil when unbound.
    TKelListObject *List() const { return m_list; }
    void SetList(TKelListObject *aList);
    QWidget *Owner() const { return m_owner; }

    // Unbound: disabled. Otherwise previous/next by the active index, add when bound, delete,
    // edit and find with at least one item; OK and cancel keep the state the form gave them.
    virtual void RefreshEnabled();
    // The click event, then the move of previous/next, then every button of the owner refreshes.
    virtual void Click();
    // The first button of the owner with that style; nil when none or without owner.
    TKelNavigButton *OtherButton(TKelNavigButtonStyle aStyle) const;

    // The glyph resource of a style ("BTN_PREV"...).
    static QString ResourceName(TKelNavigButtonStyle aStyle);

private:
    TKelNavigButtonStyle m_style = bsPrev;
    TKelListObject *m_list = nullptr;
    QPointer<QWidget> m_owner;
};
