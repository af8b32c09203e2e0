/*
 * Converts and checks two scalar option kinds, an integer restricted to a list of ids and a text
 * with optional constraints. Both accept stored data through fromData and typed text through
 * fromString, and write *out only after the value has passed, so a failed call leaves the caller's
 * value alone. The enum looks ids and names up by shared list position, while the string type
 * sends both routes through its isValid.
 */
#include "core/framework/MetaTypeEnum.h"

// The lists are parallel: position i in each belongs to the same choice. Their lengths are not
// checked here, so lookups check the index against the list they read.
EnumType::EnumType(const QList<int>& ids, const QStringList& names, const QStringList& labels)
    : ids(ids), names(names), labels(labels)
{
}

QString EnumType::nameOfId(int id) const
{
    const int i = ids.indexOf(id);
    // An unknown id, or one without a name at its position, gives a null string.
    return i >= 0 && i < names.size() ? names.at(i) : QString();
}

// ---- Enum

MetaTypeEnum::MetaTypeEnum(const QString& name, const QString& title, const QString& description,
                           int defaultValue, const QList<int>& ids, const QStringList& names,
                           const QStringList& labels)
    : MetaTypeUnit("enum", name, title, description), EnumType(ids, names, labels),
      defaultValue(defaultValue)
{
}

bool MetaTypeEnum::fromData(const TypedValue& value, QVariant* out) const
{
    int n;
    switch (value.type) {
    case TypeInt:
    case TypeInt64: {
        bool ok = false;
        n = value.toIntRounded(&ok);
        // A number that converts must still be one of the ids.
        if (!ok || !ids.contains(n))
            return false;
        break;
    }
    case TypeString: {
        const int i = indexOfName(QString::fromUtf8(value.payload.bytes));
        // The position comes from a name, so it is checked against ids before use there.
        if (i < 0 || i >= ids.size())
            return false;
        n = ids.at(i);
        break;
    }
    case TypeCategorical:
        // Only the code of a categorical value counts; its text is not compared with the names.
        n = value.payload.categorical.code;
        if (!ids.contains(n))
            return false;
        break;
    default:
        return false;
    }
    *out = QVariant(n);
    return true;
}

TypedValue MetaTypeEnum::toData(const QVariant& value) const
{
    const int n = value.toInt();
    // An id without a name is still stored, with empty text beside the number.
    return TypedValue(n, nameOfId(n).toUtf8());
}

bool MetaTypeEnum::fromString(const QString& text, QVariant* out, bool words) const
{
    int n;
    // With words the text must be a known name; without, it must be a base 10 id, so a name is
    // refused.
    if (words) {
        const int i = indexOfName(text);
        if (i < 0 || i >= ids.size())
            return false;
        n = ids.at(i);
    } else {
        bool ok = false;
        n = text.toInt(&ok, 10);
        if (!ok || !ids.contains(n))
            return false;
    }
    *out = QVariant(n);
    return true;
}

QString MetaTypeEnum::toString(const QVariant& value, bool words) const
{
    if (words) {
        const int n = value.toInt();
        if (ids.contains(n))
            return nameOfId(n);
        // An unlisted id falls back to its number, so the value stays visible instead of turning
        // into empty text.
        return QString::number(n);
    }
    return value.toString();
}

bool MetaTypeEnum::isValid(const QVariant& value) const
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && ids.contains(n);
}

QString MetaTypeEnum::describe() const
{
    // Ids 1, 2 and 4 under the title Mode give "Mode must be one of {1,2,4}." and a line break.
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return title + QStringLiteral(" must be one of {") + texts.join(QLatin1Char(','))
        + QStringLiteral("}.\n");
}

// ---- String

MetaTypeString::MetaTypeString(const QString& name, const QString& title,
                               const QString& description, const QString& defaultValue)
    : MetaTypeUnit("string", name, title, description), defaultValue(defaultValue)
{
}

bool MetaTypeString::fromData(const TypedValue& value, QVariant* out) const
{
    QString text;
    if (value.type == TypeString) {
        text = QString::fromUtf8(value.payload.bytes);
    } else if (value.type == TypeByteArray) {
        const QByteArray& bytes = value.payload.bytes;
        // Null bytes leave the text null, which still goes through validation and is refused when
        // notEmpty is set.
        if (!bytes.isNull()) {
            // The text ends at the first zero byte, so the bytes "ab", 0, "cd" become "ab".
            const int nul = bytes.indexOf('\0');
            text = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
        }
    } else {
        return false;
    }
    const QVariant candidate(text);
    if (!isValid(candidate))
        return false;
    *out = candidate;
    return true;
}

TypedValue MetaTypeString::toData(const QVariant& value) const
{
    return TypedValue(value.toString().toUtf8());
}

bool MetaTypeString::fromString(const QString& text, QVariant* out, bool) const
{
    const QVariant candidate(text);
    if (!isValid(candidate))
        return false;
    *out = candidate;
    return true;
}

QString MetaTypeString::toString(const QVariant& value, bool) const
{
    return value.toString();
}

bool MetaTypeString::isValid(const QVariant& value) const
{
    // The variant must already hold a QString; a number is refused even though Qt could convert
    // it.
    if (value.userType() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    if (notEmpty && text.isEmpty())
        return false;
    // The whole text has to match: the regular expression a+ accepts "aa" but not "xaa". An empty
    // pattern means no such constraint.
    if (!pattern.isEmpty() && !pattern.exactMatch(text))
        return false;
    return true;
}

QString MetaTypeString::describe() const
{
    QString text;
    if (!pattern.isEmpty()) {
        const QRegExp::PatternSyntax syntax = pattern.patternSyntax();
        // Both wildcard syntaxes are called a pattern; the remaining syntaxes are worded as a
        // regular expression.
        const bool wildcard = syntax == QRegExp::Wildcard || syntax == QRegExp::WildcardUnix;
        text = title + QStringLiteral(" must match the ")
            + (wildcard ? QStringLiteral("pattern ") : QStringLiteral("regular expression "))
            + QLatin1Char('"') + pattern.pattern() + QLatin1Char('"');
        if (pattern.caseSensitivity() == Qt::CaseInsensitive)
            text += QStringLiteral(" (case insensitive)");
    }
    if (notEmpty) {
        // With both constraints set the title appears twice, as in: Name must match the regular
        // expression "a+" and Name must not be empty.
        if (!text.isEmpty())
            text += QStringLiteral(" and ");
        text += title + QStringLiteral(" must not be empty");
    }
    if (text.isEmpty())
        text = title + QStringLiteral(" must be a valid string");
    return text + QStringLiteral(".\n");
}
