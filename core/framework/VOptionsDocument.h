#pragma once

#include "core/framework/VOptionsData.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTextStream>

class OptionsXmlReader;

// Named option sets read from and written to one XML file. The document
// does not own the sets; they must outlive it.
class VOptionsDocument
{
public:
    void registerOptions(const QString& name, VOptionsData* data, const QStringList& aliases = {});
    // By primary name first, then by alias; null when neither matches.
    VOptionsData* find(const QString& name) const;

    // Fills the registered sets from the file. Unknown sets and fields are
    // skipped; values that do not convert leave their fields unchanged. A
    // file larger than maxFileBytes, a document nested deeper than maxDepth
    // elements, with a start tag of more than maxAttributes attributes, with
    // attribute-list or parameter-entity declarations, or whose text with
    // its entities expanded (white space between elements aside, markup
    // never counted) is longer than maxTextLength characters, is refused as
    // one that cannot be parsed; nothing is filled then. Names are compared
    // whole: without namespaces, a prefix is part of the name.
    bool read(const QString& fileName, QString* error);
    static const int maxDepth = 256;
    static const int maxTextLength = 16 << 20;
    static const int maxAttributes = 64;
    static const qint64 maxFileBytes = qint64(64) << 20;
    // Replaces the file only once the whole new text is written; a value
    // that XML cannot carry is refused and the old file stays.
    bool write(const QString& fileName, QString* error);
    void writeElement(const VOptionsData* object, QTextStream& out, int level, const QString& name);

    QList<QPair<QString, VOptionsData*>> names;
    QList<QPair<QString, VOptionsData*>> aliasNames;

private:
    // The fields of one set, from the reader at the set's element past its end.
    void readSet(VOptionsData* object, OptionsXmlReader& in);
    void readField(VOptionsData* object, OptionsXmlReader& in);
};

// &, <, >, ' and " as entities.
QString xmlEscape(QString text);

// Whether every character of the text may stand in an XML 1.0 document.
bool isXmlText(const QString& text);
