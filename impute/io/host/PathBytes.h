#pragma once

// Keeps the bytes of file names as given. Qt decodes arguments and file names
// by the local 8-bit encoding; in a UTF-8 locale a name that is no valid
// UTF-8 (byte 0xff) would become U+FFFD and then name another file. After
// this call each such byte decodes to a code unit of its own (U+DC80 to
// U+DCFF) that encodes back to the byte. Called once, after the Qt
// application object is made and before the arguments are read.
void keepPathBytes();

class QTextCodec;
// The codec keepPathBytes installs, whatever the locale.
QTextCodec* byteKeepingCodec();
