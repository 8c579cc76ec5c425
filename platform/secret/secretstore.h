// Secrets of Kelbase: the passwords of stored connections and of library settings. They are kept
// in the user's keyring through the Secret Service when one runs on the session bus, otherwise in
// a file of the user's configuration directory ("kelbase/secrets") that only the user can read.
// Neither the layout databases nor the configuration file hold them.
#pragma once

#include <QString>

namespace KelSecrets
{

// The secret stored under the key; empty when there is none (or the store cannot be read: the
// caller then asks the user, as for a missing password).
QString Read(const QString &aKey);
// Stores the secret; an empty value removes it. EInOutError when it cannot be stored.
void Write(const QString &aKey, const QString &aValue);
void Remove(const QString &aKey);
// "keyring" or "file": where secrets go in this process (decided at first use).
QString Backend();
// The fallback file (whether used or not).
QString FilePath();

} // namespace KelSecrets
