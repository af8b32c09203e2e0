#ifndef CORE_VALUES_TEXTTOVALUE_H
#define CORE_VALUES_TEXTTOVALUE_H

#include <QByteArray>
#include <QPair>
#include <QVector>

// (true word, false word)
typedef QPair<QByteArray, QByteArray> BoolWordPair;
typedef QVector<BoolWordPair> BoolWordPairs;

// The default word pairs: true/false, t/f, yes/no, y/n, 1/0.
const BoolWordPairs& boolWordPairs();

// 1 true, 0 false, 2 neither; words compared without regard to case.
// A null table means boolWordPairs().
char parseBool(const QByteArray& text, const BoolWordPairs* pairs = nullptr);
bool isBoolWord(const QByteArray& text, const BoolWordPairs* pairs = nullptr);
bool isTrueWord(const QByteArray& text, const BoolWordPairs* pairs = nullptr);

// Number readers: the missing value of the type when the text is no number;
// ok (when given) tells a real sentinel from a failure.
int toIntOrMissing(const QByteArray& text, bool* ok = nullptr);
qint64 toInt64OrMissing(const QByteArray& text, bool* ok = nullptr);
float toFloatOrMissing(const QByteArray& text, bool* ok = nullptr);
double toDoubleOrMissing(const QByteArray& text, bool* ok = nullptr);

// target becomes the bytes of the NUL-terminated text (not null), reusing
// its buffer when it is its own and large enough.
void assignCString(QByteArray& target, const char* text);

#endif
