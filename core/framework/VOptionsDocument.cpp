#include "core/framework/VOptionsDocument.h"

#include "core/framework/FileUtilities.h"
#include "core/framework/VMetaClass.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const char corruptText[] = "Unable to parse file. The file may be corrupted";

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool isBlank(const QString& text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// The DOM reader drops text made only of white space, so such a value goes
// into a CDATA section (it cannot hold "]]>"). A carriage return becomes a
// reference, also between the CDATA sections, since XML readers turn a raw
// one into a line feed.
QString escapeText(const QString& text)
{
    if (!text.isEmpty() && isBlank(text))
    {
        QString sections = QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
        return sections.replace(QLatin1Char('\r'), QLatin1String("]]>&#13;<![CDATA["))
            .remove(QLatin1String("<![CDATA[]]>"));
    }
    return xmlEscape(text).replace(QLatin1Char('\r'), QLatin1String("&#13;"));
}

QString indent(int level)
{
    return QString(level * 4, QLatin1Char(' '));
}

// The first field whose text XML cannot carry, searched the way writeElement
// walks the set; empty when all can be written.
QString unwritableField(const VOptionsData* object, const QString& path)
{
    if (!object)
        return QString();
    const VMetaClassBase* meta = object->metaClass();
    if (!meta)
        return QString();
    for (const VMetaField& field : meta->fields) {
        if (!field.type)
            continue;
        const QVariant value = object->property(field.name.constData());
        const QString fieldPath = path + QLatin1Char('/') + QString::fromUtf8(field.name);
        switch (field.type->kind()) {
        case MetaTypeBase::KindUnit:
            if (!isXmlText(static_cast<const MetaTypeUnit*>(field.type)->toString(value, false)))
                return fieldPath;
            break;
        case MetaTypeBase::KindUnitList:
            for (const QString& text : static_cast<const MetaTypeUnitList*>(field.type)->toStringList(value))
                if (!isXmlText(text))
                    return fieldPath;
            break;
        case MetaTypeBase::KindOptions: {
            const QString nested = unwritableField(value.value<VOptionsValue>().constData(), fieldPath);
            if (!nested.isEmpty())
                return nested;
            break;
        }
        default:
            break;
        }
    }
    return QString();
}

} // namespace

// Qt's stream reader scans every name as a namespace name, namespaces off
// or not: one colon at most, neither first nor last, and an entity value
// with a prefix nobody declared is refused. XML 1.0 allows a colon anywhere
// in a name, so before the reader sees the text each colon of a name (tag,
// attribute, entity, processing-instruction target, declaration) becomes a
// letter the text does not hold, and the reader's names turn it back.
namespace {

class NameColons
{
public:
    explicit NameColons(const QString& text);
    // The text as the reader gets it.
    QString fold(const QString& text) const;
    // A name or message of the folded text as the original spells it.
    QString unfold(QString text) const
    {
        return standIn.isNull() ? text : text.replace(standIn, QLatin1Char(':'));
    }

private:
    void foldReferences(const QString& text, int from, int to, QString* out) const;
    int foldMarkup(const QString& text, int at, int to, QString* out) const;
    QString entityValue(const QString& value) const;

    QChar standIn; // null when every candidate letter is taken: names pass unchanged
};

} // namespace

// The stream reader with the walks the document's reading needs. The
// document is read without namespaces: an element's name is its whole name
// as written, a prefix included, and xmlns attributes are attributes.
class OptionsXmlReader
{
public:
    OptionsXmlReader(const QString& foldedText, const NameColons& colons) : reader(foldedText), colons(colons)
    {
        reader.setNamespaceProcessing(false);
    }

    // False at the end of the document or at an error.
    bool readNext()
    {
        const QXmlStreamReader::TokenType t = reader.readNext();
        return t != QXmlStreamReader::Invalid && t != QXmlStreamReader::EndDocument;
    }
    QXmlStreamReader::TokenType token() const { return reader.tokenType(); }
    // The one name sets, fields and items are matched by.
    QString elementName() const { return colons.unfold(reader.qualifiedName().toString()); }
    // Whether the token is text a document tree keeps: text made only of
    // white space is dropped, a CDATA section is kept.
    bool isKeptText() const
    {
        return token() == QXmlStreamReader::Characters && (reader.isCDATA() || !reader.isWhitespace());
    }
    // Whether the token is a child node of its element as a document tree
    // keeps it.
    bool isChildNode() const
    {
        switch (token()) {
        case QXmlStreamReader::Characters:
            return isKeptText();
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            return true;
        default:
            return false;
        }
    }
    // From a start element past its end element.
    void skipElement()
    {
        int depth = 1;
        while (depth > 0 && readNext())
            depth += token() == QXmlStreamReader::StartElement ? 1 : token() == QXmlStreamReader::EndElement ? -1 : 0;
    }
    // The text of the element the reader is at and of all its descendants,
    // as a document tree gives it; the reader ends past the element's end.
    QString elementText()
    {
        QString result;
        int depth = 1;
        while (depth > 0 && readNext()) {
            if (token() == QXmlStreamReader::StartElement)
                ++depth;
            else if (token() == QXmlStreamReader::EndElement)
                --depth;
            else if (isKeptText())
                result += reader.text();
        }
        return result;
    }
    // The token's details, for the checks of the document's bounds.
    const QXmlStreamReader& stream() const { return reader; }

private:
    QXmlStreamReader reader;
    const NameColons& colons;
};

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':') || c.unicode() >= 0x80;
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// Every "&name;" from the position on: its name and the length of the
// reference. Also in comments and CDATA sections, which only overcounts.
template <class Visit>
void forEachReference(const QString& text, int from, Visit visit)
{
    for (int at = text.indexOf(QLatin1Char('&'), from); at >= 0; at = text.indexOf(QLatin1Char('&'), at + 1)) {
        int end = at + 1;
        if (end >= text.size() || !isNameStart(text.at(end)))
            continue;
        while (end < text.size() && isNameChar(text.at(end)))
            ++end;
        if (end < text.size() && text.at(end) == QLatin1Char(';'))
            visit(text.mid(at + 1, end - at - 1), end + 1 - at);
    }
}

// How long the entities referenced in the document get once expanded,
// counted from the declarations before anything is expanded: a few
// references to a large entity would otherwise grow one text token without
// bound before its length can be seen. The rest of the text is counted as
// the reader gives it, as in a document without entities.
class EntityExpansion
{
public:
    explicit EntityExpansion(const QXmlStreamEntityDeclarations& declarations)
    {
        for (const QXmlStreamEntityDeclaration& declaration : declarations)
            // The reader binds a name to its first declaration.
            if (declaration.systemId().isEmpty() && declaration.publicId().isEmpty() &&
                !values.contains(declaration.name().toString()))
                values.insert(declaration.name().toString(), declaration.value().toString());
    }

    // The length of all expansions of the entities the text references from
    // the position on; past the bound as soon as it is known to be.
    qint64 expansionsLength(const QString& text, int from, qint64 bound)
    {
        qint64 length = 0;
        forEachReference(text, from, [&](const QString& name, int) {
            if (length <= bound && values.contains(name))
                length += entityLength(name, bound, 0);
        });
        return length;
    }

private:
    qint64 entityLength(const QString& name, qint64 bound, int depth)
    {
        const auto known = lengths.constFind(name);
        if (known != lengths.constEnd())
            return known.value();
        if (depth > VOptionsDocument::maxDepth)
            return bound + 1; // the reader refuses the loop itself
        const QString value = values.value(name);
        qint64 length = value.size();
        forEachReference(value, 0, [&](const QString& inner, int referenceLength) {
            if (length <= bound && values.contains(inner))
                length += entityLength(inner, bound, depth + 1) - referenceLength;
        });
        length = std::min(length, bound + 1);
        lengths.insert(name, length);
        return length;
    }

    QHash<QString, QString> values;
    QHash<QString, qint64> lengths;
};

int lineAt(const QString& text, int position)
{
    return int(std::count(text.constBegin(), text.constBegin() + position, QLatin1Char('\n'))) + 1;
}

bool startsWithAt(const QString& text, int at, QLatin1String what)
{
    return QStringRef(&text, at, std::min(int(what.size()), text.size() - at)) == what;
}

// The position just past the first "what" from the position on, or the end.
int pastNext(const QString& text, int from, QLatin1String what)
{
    const int at = text.indexOf(what, from);
    return at < 0 ? text.size() : at + what.size();
}

NameColons::NameColons(const QString& text)
{
    if (!text.contains(QLatin1Char(':')) && !text.contains(QLatin1String("<!ENTITY")))
        return;
    // Letters the reader takes anywhere in a name; the first one the text
    // does not hold stands in for the colon.
    const ushort ranges[][2] = {{0x0E01, 0x0E2E}, {0x1E00, 0x1E9B}};
    for (const auto& range : ranges)
        for (ushort c = range[0]; c <= range[1]; ++c)
            if (!text.contains(QChar(c))) {
                standIn = QChar(c);
                return;
            }
}

QString NameColons::fold(const QString& text) const
{
    if (standIn.isNull())
        return text;
    QString out;
    out.reserve(text.size());
    for (int from = 0; from < text.size();) {
        const int markup = text.indexOf(QLatin1Char('<'), from);
        foldReferences(text, from, markup < 0 ? text.size() : markup, &out);
        if (markup < 0)
            break;
        from = foldMarkup(text, markup, text.size(), &out);
    }
    return out;
}

// The text between from and to with the colons of its "&name;" references folded.
void NameColons::foldReferences(const QString& text, int from, int to, QString* out) const
{
    for (int at = from; at < to;) {
        const int amp = text.indexOf(QLatin1Char('&'), at);
        const int stop = amp < 0 || amp >= to ? to : amp;
        out->append(QStringRef(&text, at, stop - at));
        if (stop == to)
            return;
        int end = amp + 1;
        if (end < to && isNameStart(text.at(end)))
            while (++end < to && isNameChar(text.at(end))) {
            }
        const bool reference = end > amp + 1 && end < to && text.at(end) == QLatin1Char(';');
        out->append(QLatin1Char('&'));
        for (int i = amp + 1; i < end; ++i)
            out->append(reference && text.at(i) == QLatin1Char(':') ? standIn : text.at(i));
        at = end;
    }
}

// The markup at the '<' at position at, folded onto out; returns where it ends.
// Comments and CDATA sections pass unchanged; in tags and declarations every
// colon outside quotes belongs to a name; an attribute value keeps its
// colons but not those of its references; an entity's value is markup in
// its own right.
int NameColons::foldMarkup(const QString& text, int at, int to, QString* out) const
{
    auto copy = [&](int end) {
        out->append(QStringRef(&text, at, end - at));
        return end;
    };
    if (startsWithAt(text, at, QLatin1String("<!--")))
        return copy(std::min(pastNext(text, at + 4, QLatin1String("-->")), to));
    if (startsWithAt(text, at, QLatin1String("<![CDATA[")))
        return copy(std::min(pastNext(text, at + 9, QLatin1String("]]>")), to));
    if (at + 1 < to && text.at(at + 1) == QLatin1Char('?')) {
        int target = at + 2;
        out->append(QLatin1String("<?"));
        for (; target < to && isNameChar(text.at(target)); ++target)
            out->append(text.at(target) == QLatin1Char(':') ? standIn : text.at(target));
        at = target;
        return copy(std::min(pastNext(text, target, QLatin1String("?>")), to));
    }
    const bool declaration = at + 1 < to && text.at(at + 1) == QLatin1Char('!');
    const bool entity = declaration && startsWithAt(text, at, QLatin1String("<!ENTITY"));
    int words = 0; // after "<!ENTITY": the name, then a value or an external id
    bool inWord = false;
    QChar quote;
    int literal = 0;
    int i = at + (entity ? 8 : 1);
    out->append(QStringRef(&text, at, i - at));
    for (; i < to; ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c != quote)
                continue;
            if (entity && words == 1)
                out->append(entityValue(text.mid(literal, i - literal)));
            else if (!declaration)
                foldReferences(text, literal, i, out);
            else
                out->append(QStringRef(&text, literal, i - literal));
            out->append(c);
            quote = QChar();
            ++words;
            inWord = false;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            literal = i + 1;
            out->append(c);
            continue;
        }
        if (c == QLatin1Char('>') || (declaration && c == QLatin1Char('['))) {
            out->append(c);
            return i + 1;
        }
        if (c.isSpace()) {
            words += inWord ? 1 : 0;
            inWord = false;
        } else {
            inWord = true;
        }
        out->append(c == QLatin1Char(':') ? standIn : c);
    }
    if (!quote.isNull())
        out->append(QStringRef(&text, literal, to - literal));
    return to;
}

// An entity's value with the references to '<' and ':' written out, so
// that the markup they build is folded too (the same replacement text).
QString NameColons::entityValue(const QString& value) const
{
    QString plain;
    plain.reserve(value.size());
    for (int at = 0; at < value.size();) {
        const int ref = value.indexOf(QLatin1String("&#"), at);
        if (ref < 0) {
            plain.append(QStringRef(&value, at, value.size() - at));
            break;
        }
        plain.append(QStringRef(&value, at, ref - at));
        const bool hex = ref + 2 < value.size() && value.at(ref + 2) == QLatin1Char('x');
        const int digits = ref + (hex ? 3 : 2);
        const int end = value.indexOf(QLatin1Char(';'), digits);
        bool ok = false;
        const uint code = end > digits ? QStringRef(&value, digits, end - digits).toUInt(&ok, hex ? 16 : 10) : 0;
        if (ok && (code == '<' || code == ':')) {
            plain.append(QChar(code));
            at = end + 1;
        } else {
            plain.append(QLatin1String("&#"));
            at = ref + 2;
        }
    }
    return fold(plain);
}

// The raw markup checks the reader cannot make before it is slow or too
// late: it checks each attribute against all earlier ones of its tag, and
// expands an attribute-list default into every element it applies to. One
// pass over the text: comments, CDATA sections and processing instructions
// are passed over, quotes are honoured inside tags and declarations.
// Empty when none is violated; otherwise why, with the line.
QString markupFault(const QString& text)
{
    const int n = text.size();
    int at = text.indexOf(QLatin1Char('<'));
    while (at >= 0 && at + 1 < n) {
        const int start = at;
        if (startsWithAt(text, at, QLatin1String("<!--"))) {
            at = pastNext(text, at + 4, QLatin1String("-->"));
        } else if (startsWithAt(text, at, QLatin1String("<![CDATA["))) {
            at = pastNext(text, at + 9, QLatin1String("]]>"));
        } else if (text.at(at + 1) == QLatin1Char('?')) {
            at = pastNext(text, at + 2, QLatin1String("?>"));
        } else if (text.at(at + 1) == QLatin1Char('/')) {
            ++at;
        } else {
            // A declaration ends at its '>' or, for the document type, at the
            // '[' its internal declarations follow; a start tag at its '>'.
            const bool declaration = text.at(at + 1) == QLatin1Char('!');
            if (declaration && startsWithAt(text, at, QLatin1String("<!ATTLIST")))
                return QStringLiteral("it declares attributes at line %1, which options do not have.")
                    .arg(lineAt(text, start));
            if (declaration && startsWithAt(text, at, QLatin1String("<!ENTITY"))) {
                int name = at + 8;
                while (name < n && text.at(name).isSpace())
                    ++name;
                if (name < n && text.at(name) == QLatin1Char('%'))
                    return QStringLiteral("it declares a parameter entity at line %1, which options do not use.")
                        .arg(lineAt(text, start));
            }
            QChar quote;
            int attributes = 0;
            for (++at; at < n; ++at) {
                const QChar c = text.at(at);
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    quote = c;
                } else if (c == QLatin1Char('>') || (declaration && c == QLatin1Char('['))) {
                    break;
                } else if (c == QLatin1Char('=') && !declaration) {
                    ++attributes;
                }
            }
            if (attributes > VOptionsDocument::maxAttributes)
                return QStringLiteral("a start tag at line %1 holds more than %2 attributes.")
                    .arg(lineAt(text, start))
                    .arg(VOptionsDocument::maxAttributes);
        }
        at = at < n ? text.indexOf(QLatin1Char('<'), at) : -1;
    }
    return QString();
}

// Empty when the text is one well-formed document within the bounds of
// depth and expanded length; otherwise why not. No tree is kept.
QString structureFault(const QString& text, const NameColons& colons)
{
    const QString markup = markupFault(text);
    if (!markup.isEmpty())
        return markup;
    OptionsXmlReader in(text, colons);
    const QXmlStreamReader& reader = in.stream();
    int depth = 0;
    qint64 length = 0;
    while (in.readNext()) {
        switch (in.token()) {
        case QXmlStreamReader::DTD: {
            // Entity values become markup where they are referenced.
            for (const QXmlStreamEntityDeclaration& declaration : reader.entityDeclarations()) {
                const QString fault = markupFault(declaration.value().toString());
                if (!fault.isEmpty())
                    return QStringLiteral("the entity %1: %2").arg(declaration.name().toString(), fault);
            }
            EntityExpansion expansion(reader.entityDeclarations());
            if (expansion.expansionsLength(text, int(reader.characterOffset()), VOptionsDocument::maxTextLength) >
                VOptionsDocument::maxTextLength)
                return QStringLiteral("its text, entities expanded, is longer than %1 characters.")
                    .arg(VOptionsDocument::maxTextLength);
            break;
        }
        case QXmlStreamReader::StartElement:
            if (++depth > VOptionsDocument::maxDepth)
                return QStringLiteral("elements nest deeper than %1 at line %2.")
                    .arg(VOptionsDocument::maxDepth)
                    .arg(reader.lineNumber());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                length += attribute.value().size();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (in.isKeptText())
                length += reader.text().size();
            break;
        default:
            break;
        }
        if (length > VOptionsDocument::maxTextLength)
            return QStringLiteral("its text, entities expanded, is longer than %1 characters at line %2.")
                .arg(VOptionsDocument::maxTextLength)
                .arg(reader.lineNumber());
    }
    if (reader.hasError())
        return QStringLiteral("%1 at line %2.").arg(reader.errorString()).arg(reader.lineNumber());
    return QString();
}

} // namespace

void VOptionsDocument::registerOptions(const QString& name, VOptionsData* data,
                                       const QStringList& aliases)
{
    names.append(qMakePair(name, data));
    for (const QString& alias : aliases)
        aliasNames.append(qMakePair(alias, data));
}

VOptionsData* VOptionsDocument::find(const QString& name) const
{
    for (const auto& entry : names)
        if (entry.first == name)
            return entry.second;
    for (const auto& entry : aliasNames)
        if (entry.first == name)
            return entry.second;
    return nullptr;
}

bool VOptionsDocument::read(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!openFileForReading(&file, error))
        return false;
    // A file far past what the bounds allow is refused before it is read.
    const QString tooLarge = QStringLiteral("%1\n%2: the file is larger than %3 bytes.")
                                 .arg(QString::fromLatin1(corruptText), fileName)
                                 .arg(maxFileBytes);
    if (file.size() > maxFileBytes) {
        setError(error, tooLarge);
        return false;
    }
    QByteArray bytes = file.read(maxFileBytes + 1);
    file.close();
    if (bytes.size() > maxFileBytes) {
        setError(error, tooLarge);
        return false;
    }
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString text = QString::fromUtf8(bytes);
    bytes = QByteArray();
    const NameColons colons(text);
    text = colons.fold(text);

    // The whole document is checked before any set is filled, so that a
    // document refused half-way leaves the sets as they were.
    const QString fault = structureFault(text, colons);
    if (!fault.isEmpty()) {
        setError(error, QString::fromLatin1(corruptText) +
                            QStringLiteral("\n%1: %2").arg(fileName, colons.unfold(fault)));
        return false;
    }
    OptionsXmlReader in(text, colons);
    // The first element, so a declaration or comment ahead of it is passed over.
    while (in.token() != QXmlStreamReader::StartElement && in.readNext()) {
    }
    while (in.readNext() && in.token() != QXmlStreamReader::EndElement) {
        if (in.token() != QXmlStreamReader::StartElement)
            continue;
        VOptionsData* object = find(in.elementName());
        if (object)
            readSet(object, in);
        else
            in.skipElement();
    }
    return true;
}

void VOptionsDocument::readSet(VOptionsData* object, OptionsXmlReader& in)
{
    while (in.readNext() && in.token() != QXmlStreamReader::EndElement)
        if (in.token() == QXmlStreamReader::StartElement)
            readField(object, in);
}

void VOptionsDocument::readField(VOptionsData* object, OptionsXmlReader& in)
{
    const VMetaClassBase* meta = object ? object->metaClass() : nullptr;
    const MetaTypeBase* type = meta ? meta->findField(in.elementName().toUtf8()) : nullptr;
    if (!type) {
        in.skipElement();
        return;
    }
    const QByteArray property = type->name.toUtf8();
    switch (type->kind()) {
    case MetaTypeBase::KindUnit: {
        QVariant out;
        if (static_cast<const MetaTypeUnit*>(type)->fromString(in.elementText(), &out, false))
            object->setProperty(property.constData(), out); // empty: resets to the default
        return;
    }
    case MetaTypeBase::KindUnitList: {
        // The "item" elements up to the first child that is no element.
        QStringList texts;
        bool itemsEnded = false;
        while (in.readNext() && in.token() != QXmlStreamReader::EndElement) {
            if (in.token() == QXmlStreamReader::StartElement) {
                if (!itemsEnded && in.elementName() == QLatin1String("item"))
                    texts << in.elementText();
                else
                    in.skipElement();
            } else if (in.isChildNode()) {
                itemsEnded = true;
            }
        }
        QVariant out;
        if (static_cast<const MetaTypeUnitList*>(type)->fromStringList(texts, &out))
            object->setProperty(property.constData(), out);
        return;
    }
    case MetaTypeBase::KindOptions: {
        // An element without children resets the set; otherwise its fields
        // fill the set that is there.
        VOptionsValue handle = object->property(property.constData()).value<VOptionsValue>();
        bool hasChildren = false;
        while (in.readNext() && in.token() != QXmlStreamReader::EndElement) {
            if (in.token() == QXmlStreamReader::StartElement) {
                hasChildren = true;
                if (handle.isNull())
                    in.skipElement();
                else
                    readField(handle.data(), in);
            } else if (in.isChildNode()) {
                hasChildren = true;
            }
        }
        if (!hasChildren)
            object->setProperty(property.constData(), QVariant::fromValue(VOptionsValue()));
        else if (!handle.isNull())
            object->setProperty(property.constData(), QVariant::fromValue(handle));
        return;
    }
    default:
        in.skipElement();
        return;
    }
}

bool VOptionsDocument::write(const QString& fileName, QString* error)
{
    for (const auto& entry : names) {
        const QString field = unwritableField(entry.second, QString());
        if (!field.isEmpty()) {
            setError(error, QStringLiteral("The option set %1 cannot be written: its field %2 holds a "
                                           "character that XML cannot carry.")
                                .arg(entry.first, field.mid(1)));
            return false;
        }
    }

    QString text;
    {
        QTextStream out(&text);
        out << "<!DOCTYPE VTD><VTD>\n";
        for (const auto& entry : names)
            writeElement(entry.second, out, 1, entry.first);
        out << "</VTD>\n";
    }

    QSaveFile file(fileName);
    if (!openFileForWriting(&file, error))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, QStringLiteral("The file %1 could not be written.\n%2").arg(fileName, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

void VOptionsDocument::writeElement(const VOptionsData* object, QTextStream& out, int level,
                                    const QString& name)
{
    out << indent(level) << '<' << name << ">\n";
    const VMetaClassBase* meta = object ? object->metaClass() : nullptr;
    if (meta) {
        for (const VMetaField& field : meta->fields) {
            if (!field.type)
                continue;
            const QString fieldName = QString::fromUtf8(field.name);
            const QVariant value = object->property(field.name.constData());
            switch (field.type->kind()) {
            case MetaTypeBase::KindUnit:
                out << indent(level + 1) << '<' << fieldName << '>'
                    << escapeText(static_cast<const MetaTypeUnit*>(field.type)->toString(value, false))
                    << "</" << fieldName << ">\n";
                break;
            case MetaTypeBase::KindUnitList: {
                const QStringList list = static_cast<const MetaTypeUnitList*>(field.type)->toStringList(value);
                out << indent(level + 1) << '<' << fieldName << '>';
                if (!list.isEmpty()) {
                    out << '\n';
                    for (const QString& entry : list)
                        out << indent(level + 2) << "<item>" << escapeText(entry) << "</item>\n";
                    out << indent(level + 1);
                }
                out << "</" << fieldName << ">\n";
                break;
            }
            case MetaTypeBase::KindOptions:
                writeElement(value.value<VOptionsValue>().constData(), out, level + 1, fieldName);
                break;
            case MetaTypeBase::KindOptionsList:
                // No document form: an empty element, which the reader skips.
                out << indent(level + 1) << '<' << fieldName << "></" << fieldName << ">\n";
                break;
            default:
                break;
            }
        }
    }
    out << indent(level) << "</" << name << ">\n";
}

QString xmlEscape(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

bool isXmlText(const QString& text)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const ushort c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i; // a pair: U+10000 and up, all allowed
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return false;
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}
