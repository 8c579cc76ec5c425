// Script import of the FTP add-in: "TKELDFTP" (a connection: upload, download, remote directory,
// connected), "TKELDFTPDIRLIST" (a listing: upload, make directory, refresh, its path) and
// "TKELDFTPDIRITEM" (a remote item: size, download, rename, delete, its file name).
#pragma once

#include "keluprocesor.h"

class TIFPS3CE_KelCFTP : public TIFPS3Plugin
{
public:
    TIFPS3CE_KelCFTP();
};

void SIRegister_kelc_ftp(kelscript::ScriptLibrary &aLibrary);
