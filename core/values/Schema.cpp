/*
 * Translates between short schema texts and value type codes. parseSchema collects the flags and
 * the last type letter from left to right, lets a number end the text, and then applies the size
 * and the array mark, in that order. schemaOfType goes the other way with a fixed table, in
 * spellings that parseSchema reads back to the same type.
 */
#include "core/values/Schema.h"

#include "core/values/ValueType.h"

namespace {

bool isSizeAccepted(int type, int size)
{
    switch (type) {
    case TypeBool:
    case TypeCharacter:
        return size == 1;
    case TypeInt:
    case TypeFloat:
        return size == 4 || size == 8;
    case TypeString:
    case TypeCategorical:
        return false;
    // Key-value pairs, byte arrays and a number without a type letter take any size, and applySize
    // then leaves the type as it is.
    default:
        return true;
    }
}

// Only 8 changes the code, turning "i8" into Int64 and "f8" into Float64; "i4" and "f4" mean the
// same as "i" and "f".
int applySize(int type, int size)
{
    if (size == 8 && type == TypeInt)
        return TypeInt64;
    if (size == 8 && type == TypeFloat)
        return TypeFloat64;
    return type;
}

int arrayOf(int type)
{
    switch (type) {
    case TypeBool: return TypeBoolArray;
    case TypeInt: return TypeIntArray;
    case TypeFloat: return TypeFloatArray;
    case TypeFloat64: return TypeFloat64Array;
    case TypeString: return TypeStringArray;
    case TypeCategorical: return TypeCategoricalArray;
    case TypeKeyValuePairs: return TypeKeyValuePairsArray;
    case TypeCharacter: return TypeByteArray;
    default: return type; // no 64-bit int array; byte arrays and invalid stay
    }
}

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

bool parseSchema(const QByteArray& schema, int* type, bool* hashFlag, bool* zFlag, QString* error)
{
    // Set up front, so each failing return below leaves TypeInvalid behind.
    if (type)
        *type = TypeInvalid;
    int current = TypeInvalid;
    bool hash = false;
    bool z = false;
    bool array = false;
    for (int p = 0; p < schema.size(); ++p) {
        const char c = schema.at(p);
        // Here continue goes on with the next character of the text, so a later type letter
        // replaces an earlier one; only default falls out to the number step.
        switch (c) {
        case '#': hash = true; continue;
        case 'z': z = true; continue;
        case '@': array = true; continue;
        case '?': current = TypeBool; continue;
        case 'i': current = TypeInt; continue;
        case 'f': current = TypeFloat; continue;
        case 's': current = TypeString; continue;
        case 'e': current = TypeCategorical; continue;
        case 'o': current = TypeKeyValuePairs; continue;
        case 'b': current = TypeCharacter; continue;
        case 'a': current = TypeByteArray; continue;
        default: break;
        }
        if (c < '0' || c > '9') {
            setError(error, QStringLiteral("Unrecognized schema character: %1").arg(QChar(uchar(c))));
            return false;
        }
        bool numberOk = false;
        // The whole tail has to be the number, so flags must stand before it: "zi8" is read, while
        // "i8z" fails on "8z".
        const int size = schema.mid(p).toInt(&numberOk, 10);
        if (!numberOk) {
            setError(error, QStringLiteral("Unable to convert tail of schema to number: %1")
                                .arg(QString::fromUtf8(schema)));
            return false;
        }
        if (!isSizeAccepted(current, size)) {
            setError(error, QStringLiteral("Inappropriate byte size postfix in schema: %1")
                                .arg(QString::fromUtf8(schema)));
            return false;
        }
        current = applySize(current, size);
        break;
    }
    // Must follow the size step: "@f8" first becomes Float64 and then the Float64 array.
    if (array)
        current = arrayOf(current);
    if (type)
        *type = current;
    if (hashFlag)
        *hashFlag = hash;
    if (zFlag)
        *zFlag = z;
    return true;
}

QByteArray schemaOfType(int type, bool hashFlag, bool zFlag, bool extraFlag)
{
    QByteArray text;
    if (zFlag)
        text += 'z';
    if (hashFlag)
        text += '#';
    switch (type) {
    case TypeBool: text += extraFlag ? "??" : "?"; break;
    case TypeInt: text += "i"; break;
    case TypeInt64: text += "i8"; break;
    case TypeFloat64: text += "f8"; break;
    case TypeString: text += "s"; break;
    case TypeByteArray: text += "@b"; break;
    case TypeFloat: text += "f4"; break;
    case TypeCategorical: text += "e"; break;
    case TypeKeyValuePairs: text += "o"; break;
    case TypeIntArray: text += "@i"; break;
    case TypeFloatArray: text += "@f4"; break;
    case TypeFloat64Array: text += "@f8"; break;
    case TypeBoolArray: text += "@?"; break;
    case TypeStringArray: text += "@s"; break;
    case TypeCategoricalArray: text += "@e"; break;
    case TypeKeyValuePairsArray: text += "@o"; break;
    case TypeCharacter: text += "b"; break;
    // A code without a case adds nothing, so just the flag prefix is returned.
    default: break;
    }
    return text;
}
