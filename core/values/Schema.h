#pragma once

#include <QByteArray>
#include <QString>

// Schema strings: a short text naming a value type, e.g. "i8" or "z#@e".
// The '#' and 'z' flags (and the extra flag of schemaOfType) carry no meaning
// here; they are handed through for the caller.

// Reads a schema. On success writes the type code and both flags and returns
// true; on failure the type is TypeInvalid, the flags are untouched and
// *error gets the message. Null outputs are skipped.
bool parseSchema(const QByteArray& schema, int* type, bool* hashFlag, bool* zFlag, QString* error);

// Writes the schema of a type code; empty for codes without a written form.
// The extra flag turns Bool into "??".
QByteArray schemaOfType(int type, bool hashFlag, bool zFlag, bool extraFlag);
