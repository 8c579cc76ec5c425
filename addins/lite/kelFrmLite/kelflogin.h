// Unit kelflogin of kelFrmLite: the login prompt of connections. Every connection (type 102) gets
// the behaviour "LoginPrompt"; a connection marked "Login Prompt" (bit 1 of "conopn") asks it for
// a login and a password each time it connects, instead of using the stored ones.
#pragma once

#include "kellitetypes.h"
#include "kelucustcommon.h"
#include "keludbcon.h"
#include "keludllreg.h"

class TKelDLoginPrompt : public TKelCCOpenList
{
public:
    TKelDLoginPrompt(TKelObject *aObject, const QString &aName);

    // Adds the scratch fields "lp_login" and "lp_passwd" (strings, empty) to the connection.
    // They are never stored and never count as a change of the connection.
    void New() override;
    // "Changed": True only when a field other than the scratch fields is changed, or its child
    // list is (a change below it marks it too), or the connection already counts as changed
    // (so that a save can clear it).
    // "LoginPrompt": shows the login prompt with "lp_login"; Cancel answers False, OK puts the
    // typed login and password into "lp_login" and "lp_passwd".
    // "Save": before the write the scratch fields leave the record; after it they come back empty.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelMLoginPrompt : public TKelLiteMethod<TKelDLoginPrompt>
{
public:
    TKelMLoginPrompt() : TKelLiteMethod(QStringLiteral("LoginPrompt"), KelLiteType::Connect) {}
};

// Registers the factory of this unit under the plug-in's handle and name.
void KelRegisterLoginPrompt(TKelHandle aHandle, const QString &aName);
