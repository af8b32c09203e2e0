#ifndef CORE_VALUES_KEYVALUEPAIRS_H
#define CORE_VALUES_KEYVALUEPAIRS_H

#include <QByteArray>
#include <QVector>

class TypedValue;

// Ordered entries held as two parallel implicitly shared vectors: key i names
// value i. Keys are matched byte for byte; a key may occur twice and lookups
// take the first.
class KeyValuePairs
{
public:
    KeyValuePairs();
    KeyValuePairs(const KeyValuePairs& other);
    KeyValuePairs& operator=(const KeyValuePairs& other);
    ~KeyValuePairs();

    // Deep equality that matches entries by key (ValueCompare.cpp).
    bool equalsByKey(const KeyValuePairs& other) const;

    void append(const QByteArray& key, const TypedValue& value);

    // Index of the first key equal to key, or -1.
    int indexOf(const QByteArray& key) const;

    // A copy of the value of the first equal key, else a copy of def.
    TypedValue value(const char* key, const TypedValue& def) const;

    // Typed getters: true and *out set only when the first equal key holds a
    // value of exactly the getter's type; otherwise *out is left untouched.
    bool getString(const QByteArray& key, QByteArray* out) const;
    bool getStringArray(const QByteArray& key, QVector<QByteArray>* out) const;
    bool getInt(const QByteArray& key, int* out) const;
    bool getInt64(const QByteArray& key, qint64* out) const;
    bool getIntArray(const QByteArray& key, QVector<int>* out) const;
    bool getFloat(const QByteArray& key, float* out) const;
    bool getFloatArray(const QByteArray& key, QVector<float>* out) const;
    bool getFloat64(const QByteArray& key, double* out) const;
    bool getFloat64Array(const QByteArray& key, QVector<double>* out) const;
    bool getBool(const QByteArray& key, char* out) const;
    bool getBoolArray(const QByteArray& key, QVector<char>* out) const;
    bool getByteArray(const QByteArray& key, QByteArray* out) const;

    // Sum of the values' estimates; keys are not counted (MemorySize.cpp).
    unsigned int memorySize() const;

    QVector<TypedValue> values;
    QVector<QByteArray> keys;

private:
    const TypedValue* find(const QByteArray& key, int type) const;
};

#endif
