#pragma once

#include "core/values/DataVector.h"
#include "core/values/KeyValuePairs.h"
#include "core/values/TypedValue.h"

#include <QByteArray>
#include <QVector>

class QIODevice;

// 8-bit text forms of values and columns, for display and export; nothing
// parses them back. The separator goes between neighbouring elements; the
// missing text replaces every missing value and element (null: "?"). The
// text never depends on the process locale.

void writeValueText(const TypedValue& value, QIODevice* device, const QByteArray& separator,
                    const QByteArray* missing = nullptr);
QByteArray valueToText(const TypedValue& value, const QByteArray& separator, const QByteArray& missing);

// "key: value" pairs joined by ","; each value as valueListElementText.
QByteArray keyValuePairsText(const KeyValuePairs& pairs);
// valueToText of value i with separator "," and missing text "?"; empty for
// an index outside the values.
QByteArray valueListElementText(const KeyValuePairs& pairs, int i);

void writeColumnText(const DataVector& column, QIODevice* device, const QByteArray& separator,
                     const QByteArray* missing = nullptr);
QByteArray columnText(const DataVector& column, const QByteArray& separator, const QByteArray& missing);
QByteArray columnText(const DataVector& column, const QByteArray& separator, const QByteArray* missing);

// One text per element of an array value or column; other values give one text.
QVector<QByteArray> valueToStringList(const TypedValue& value);
QVector<QByteArray> columnToStringList(const DataVector& column);

// The label of every element of a Categorical column, "?" for missing codes
// and codes that index no label.
QVector<QByteArray> categoryTexts(const DataVector& column);

// "0x41,'A'": the code in hexadecimal, with the character of its low byte
// when that is printable ASCII.
QByteArray characterDebugText(unsigned int code);
