#pragma once

// Process-wide set-up of imputeworker around the creation of the Qt
// application object.

// C number formatting everywhere. QCoreApplication takes the C library's
// locale from the environment, so this is called again after it is created.
// The character type stays as the environment sets it: it decides the
// local 8-bit encoding of paths and control-line fields.
void useCLocale();

// Standard error is the host's control channel, so no Qt message may reach
// it raw: each becomes one "DEBUG_OUTPUT" line ("Qt warning: ..." etc., line
// breaks and TABs turned into blanks); a fatal one becomes an "ERROR" line
// and the process ends with status 1.
void routeQtMessagesToControlLines();
