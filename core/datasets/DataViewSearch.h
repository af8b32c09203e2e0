#pragma once

#include <QByteArray>
#include <QRegExp>
#include <QString>

// Compares texts with a pattern: exactly, by containment or by a regular
// expression found anywhere in the text, with or without regard to case.
class TextMatcher
{
public:
    enum Mode { MatchExact = 0, MatchContains = 1, MatchRegExp = 2 };

    TextMatcher(const QByteArray& pattern, int mode, bool caseSensitive);
    // Builds the expression in MatchRegExp mode; false with a message when
    // it is not valid.
    bool prepare(QString* error);
    bool matches(const QByteArray& text) const;

private:
    QByteArray patternBytes;
    QString patternText;
    int mode;
    bool caseSensitive;
    QRegExp expression;
};
