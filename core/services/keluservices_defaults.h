// The services' side of keluservices.h: the defaults that answer the object model while no
// service is installed, and the built-in stand-ins they fall back on. The settings object and the
// error object install their defaults when the library loads.
#pragma once

#include "keluservices.h"

// Installs the default of a service (not owned; nullptr goes back to the built-in stand-in).
void SetKelDefaultProperties(IKelProperties *aService);
void SetKelDefaultLanguage(IKelLanguage *aService);
void SetKelDefaultError(IKelError *aService);

// The built-in stand-ins: settings kept in memory ("save_property" and "log_detailed" 1), no log
// and no table definitions; the last error's code and flags kept in memory.
IKelProperties &KelStandInProperties();
IKelError &KelStandInError();
