#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

typedef struct json_t json_t;

// Conversion between QVariant trees and JSON (jansson).
enum JsonTextFlag {
    JsonIndent = 1,  // four spaces per level, one member or element per line
    JsonCompact = 2, // separators without blanks
};

// New JSON value owned by the caller (json_decref); null when the value has no JSON form.
json_t* variantToJson(const QVariant& value);
// JSON text of the value; any value may stand at the top. Empty when nothing could be written.
QByteArray variantToJsonText(const QVariant& value, int flags);
// Reads the JSON value without changing it.
QVariant jsonToVariant(const json_t* value);
// Parses an object or array; on failure sets *error to "json error: line N: ..." and returns an
// invalid variant. Blank text gives an invalid variant and leaves *error alone.
QVariant parseJson(const QByteArray& text, QString* error);
