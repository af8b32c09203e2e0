/*
 * Looks entries up by scanning the keys in order and reading the value at the same position.
 * indexOf does the scan; value and find both go through it, and the typed getters go through find
 * with their own type tag before reading the payload member that belongs to that tag. Nothing is
 * converted on the way, so an Int entry is not found by getInt64.
 */
#include "core/values/KeyValuePairs.h"

#include "core/values/TypedValue.h"

// Defined here because the header only forward-declares TypedValue, and copying or destroying the
// values vector needs the complete type.
KeyValuePairs::KeyValuePairs() = default;
KeyValuePairs::KeyValuePairs(const KeyValuePairs& other) = default;
KeyValuePairs& KeyValuePairs::operator=(const KeyValuePairs& other) = default;
KeyValuePairs::~KeyValuePairs() = default;

// Does not look for an existing key. Both vectors must grow together, or later keys would name the
// wrong values.
void KeyValuePairs::append(const QByteArray& key, const TypedValue& value)
{
    keys.append(key);
    values.append(value);
}

int KeyValuePairs::indexOf(const QByteArray& key) const
{
    // QByteArray equality compares length and bytes, so embedded NULs count.
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i) == key)
            return i;
    }
    return -1;
}

TypedValue KeyValuePairs::value(const char* key, const TypedValue& def) const
{
    // The conversion stops at the first NUL, so a key with an embedded NUL can't be reached from
    // here; a null key becomes an empty one.
    const int i = indexOf(QByteArray(key));
    // Both vectors are public and may differ in length: with 3 keys and 2 values, a match at index
    // 2 yields def.
    if (i < 0 || i >= values.size())
        return def;
    return values.at(i);
}

// The result points into values and holds only until that vector changes. A first match of another
// type ends the search: with "a" stored as Int and then as String, getString("a") fails.
const TypedValue* KeyValuePairs::find(const QByteArray& key, int type) const
{
    const int i = indexOf(key);
    if (i < 0 || i >= values.size() || values.at(i).type != type)
        return nullptr;
    return &values.at(i);
}

bool KeyValuePairs::getString(const QByteArray& key, QByteArray* out) const
{
    const TypedValue* v = find(key, TypeString);
    if (v)
        *out = v->payload.bytes;
    // The pointer converts to bool, so non-null means found.
    return v;
}

bool KeyValuePairs::getStringArray(const QByteArray& key, QVector<QByteArray>* out) const
{
    const TypedValue* v = find(key, TypeStringArray);
    if (v)
        *out = v->payload.stringArray;
    return v;
}

bool KeyValuePairs::getInt(const QByteArray& key, int* out) const
{
    const TypedValue* v = find(key, TypeInt);
    if (v)
        *out = v->payload.intValue;
    return v;
}

bool KeyValuePairs::getInt64(const QByteArray& key, qint64* out) const
{
    const TypedValue* v = find(key, TypeInt64);
    if (v)
        *out = v->payload.int64Value;
    return v;
}

bool KeyValuePairs::getIntArray(const QByteArray& key, QVector<int>* out) const
{
    const TypedValue* v = find(key, TypeIntArray);
    if (v)
        *out = v->payload.intArray;
    return v;
}

bool KeyValuePairs::getFloat(const QByteArray& key, float* out) const
{
    const TypedValue* v = find(key, TypeFloat);
    if (v)
        *out = v->payload.floatValue;
    return v;
}

bool KeyValuePairs::getFloatArray(const QByteArray& key, QVector<float>* out) const
{
    const TypedValue* v = find(key, TypeFloatArray);
    if (v)
        *out = v->payload.floatArray;
    return v;
}

bool KeyValuePairs::getFloat64(const QByteArray& key, double* out) const
{
    const TypedValue* v = find(key, TypeFloat64);
    if (v)
        *out = v->payload.float64Value;
    return v;
}

bool KeyValuePairs::getFloat64Array(const QByteArray& key, QVector<double>* out) const
{
    const TypedValue* v = find(key, TypeFloat64Array);
    if (v)
        *out = v->payload.float64Array;
    return v;
}

// The result is a char because a Bool payload can also hold missingBool, which is handed on
// unchanged.
bool KeyValuePairs::getBool(const QByteArray& key, char* out) const
{
    const TypedValue* v = find(key, TypeBool);
    if (v)
        *out = v->payload.boolValue;
    return v;
}

bool KeyValuePairs::getBoolArray(const QByteArray& key, QVector<char>* out) const
{
    const TypedValue* v = find(key, TypeBoolArray);
    if (v)
        *out = v->payload.boolArray;
    return v;
}

// Reads the same payload member as getString; only the type tag keeps the two apart.
bool KeyValuePairs::getByteArray(const QByteArray& key, QByteArray* out) const
{
    const TypedValue* v = find(key, TypeByteArray);
    if (v)
        *out = v->payload.bytes;
    return v;
}
