/*
 * Converts between QVariant trees, jansson values and JSON text. variantToJson() and
 * jsonToVariant() call themselves for maps and lists; variantToJsonText() and parseJson() wrap
 * them and release the jansson value in between before they return. Types are not all kept on the
 * way there and back: a byte array returns as a string, and integers return as int or qlonglong by
 * their size.
 */
#include "core/network/JsonBridge.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstdlib>
#include <jansson.h>

json_t* variantToJson(const QVariant& value)
{
    if (!value.isValid())
        return json_null();
    switch (static_cast<int>(value.userType())) {
    case QMetaType::Bool:
        return value.toBool() ? json_true() : json_false();
    case QMetaType::Int:
        return json_integer(value.toInt());
    case QMetaType::LongLong:
        return json_integer(value.toLongLong());
    case QMetaType::ULongLong:
        // Read as signed 64-bit: values above 2^63-1 come out negative.
        return json_integer(static_cast<json_int_t>(value.toULongLong()));
    case QMetaType::Double:
        // json_real() gives null for NaN and infinity; at the top of the tree this makes
        // variantToJsonText() return empty text.
        return json_real(value.toDouble());
    case QMetaType::Float:
        return json_real(static_cast<double>(value.toFloat()));
    case QMetaType::QVariantMap: {
        json_t* object = json_object();
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            // A child without JSON form (NaN) is refused and released by jansson: the member is left out.
            json_object_set_new(object, it.key().toUtf8().constData(), variantToJson(it.value()));
        }
        return object;
    }
    case QMetaType::QVariantList: {
        json_t* array = json_array();
        // An element without JSON form is left out as well, so later ones move up: 1, NaN, 3
        // becomes [1,3].
        for (const QVariant& element : value.toList())
            json_array_append_new(array, variantToJson(element));
        return array;
    }
    case QMetaType::QString:
        return json_string_nocheck(value.toString().toUtf8().constData());
    case QMetaType::QByteArray:
        // The bytes go in without a UTF-8 check and up to the first NUL; json_dumps() fails on
        // invalid ones.
        return json_string_nocheck(value.toByteArray().constData());
    default:
        // Types without their own case, such as uint, become strings: 5u is written as "5".
        if (value.canConvert(QMetaType::QString))
            return json_string_nocheck(value.toString().toUtf8().constData());
        return json_null();
    }
}

QByteArray variantToJsonText(const QVariant& value, int flags)
{
    json_t* json = variantToJson(value);
    if (!json)
        return QByteArray();
    size_t dumpFlags = JSON_PRESERVE_ORDER | JSON_ENCODE_ANY;
    if (flags & JsonIndent)
        dumpFlags |= JSON_INDENT(4);
    if (flags & JsonCompact)
        dumpFlags |= JSON_COMPACT;
    char* text = json_dumps(json, dumpFlags);
    json_decref(json);
    QByteArray result;
    if (text) {
        result = QByteArray(text);
        free(text);
    }
    return result;
}

QVariant jsonToVariant(const json_t* value)
{
    if (!value)
        return QVariant();
    json_t* node = const_cast<json_t*>(value); // jansson's readers take non-const pointers
    switch (json_typeof(node)) {
    case JSON_OBJECT: {
        QVariantMap map;
        const char* key;
        json_t* member;
        json_object_foreach(node, key, member) {
            map.insert(QString::fromUtf8(key), jsonToVariant(member));
        }
        return map;
    }
    case JSON_ARRAY: {
        QVariantList list;
        const size_t size = json_array_size(node);
        // The cap keeps the cast to int in range; longer lists still grow by append().
        list.reserve(static_cast<int>(qMin<size_t>(size, 1u << 20)));
        for (size_t i = 0; i < size; ++i)
            list.append(jsonToVariant(json_array_get(node, i)));
        return list;
    }
    case JSON_STRING:
        return QString::fromUtf8(json_string_value(node));
    case JSON_INTEGER: {
        const json_int_t number = json_integer_value(node);
        // 2147483647 comes back as int, 2147483648 as qlonglong; so does -2147483648, just outside
        // the lower bound.
        if (number >= -2147483647LL && number <= 2147483647LL)
            return QVariant(static_cast<int>(number));
        return QVariant(static_cast<qlonglong>(number));
    }
    case JSON_REAL:
        return QVariant(json_real_value(node));
    case JSON_TRUE:
        return QVariant(true);
    case JSON_FALSE:
        return QVariant(false);
    default:
        return QVariant();
    }
}

QVariant parseJson(const QByteArray& text, QString* error)
{
    if (text.trimmed().isEmpty())
        return QVariant();
    json_error_t jsonError;
    // With no flags, jansson takes only an object or array at the top, and the last of duplicate
    // keys wins.
    json_t* root = json_loads(text.constData(), 0, &jsonError);
    if (!root) {
        *error = QStringLiteral("json error: line %1: %2")
                     .arg(jsonError.line)
                     .arg(QString::fromLatin1(jsonError.text));
        return QVariant();
    }
    // The variant holds its own copies, so the tree can be released right after.
    QVariant result = jsonToVariant(root);
    json_decref(root);
    return result;
}
