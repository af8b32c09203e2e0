#pragma once

#include <QString>

// The password an anonymous FTP login sends when the caller gives none. Used by
// the FTP engine's login with a null password and by the FTP option set's
// anonymous defaults. Ten characters ending in "@"; "guestuser@" until changed.
QString ftpDefaultAnonymousPassword();
void setFtpDefaultAnonymousPassword(const QString& password);
