#include "core/network/HttpChallengeAnswer.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>

namespace {

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The scheme of a challenge ("digest", "basic"), lower case.
QByteArray schemeOf(const QByteArray& challenge)
{
    const int space = challenge.indexOf(' ');
    return (space < 0 ? challenge : challenge.left(space)).trimmed().toLower();
}

// name=value and name="quoted value" pairs after the scheme; names lower case.
QHash<QByteArray, QByteArray> parametersOf(const QByteArray& challenge)
{
    QHash<QByteArray, QByteArray> parameters;
    int at = challenge.indexOf(' ');
    if (at < 0)
        return parameters;
    const int size = challenge.size();
    while (at < size) {
        while (at < size && (challenge.at(at) == ' ' || challenge.at(at) == ','))
            ++at;
        const int equals = challenge.indexOf('=', at);
        if (equals < 0)
            break;
        const QByteArray name = challenge.mid(at, equals - at).trimmed().toLower();
        at = equals + 1;
        QByteArray value;
        if (at < size && challenge.at(at) == '"') {
            for (++at; at < size && challenge.at(at) != '"'; ++at) {
                if (challenge.at(at) == '\\' && at + 1 < size)
                    ++at;
                value += challenge.at(at);
            }
            ++at;
        } else {
            const int comma = challenge.indexOf(',', at);
            const int end = comma < 0 ? size : comma;
            value = challenge.mid(at, end - at).trimmed();
            at = end;
        }
        parameters.insert(name, value);
    }
    return parameters;
}

QByteArray quoted(const QByteArray& value)
{
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

QByteArray digestAnswer(const QByteArray& challenge, const QByteArray& user, const QByteArray& password,
                        const QByteArray& method, const QByteArray& uri)
{
    const QHash<QByteArray, QByteArray> p = parametersOf(challenge);
    const QByteArray algorithm = p.value("algorithm", "MD5");
    const bool session = algorithm.toLower() == "md5-sess";
    if (!session && algorithm.toLower() != "md5")
        return QByteArray();
    const QByteArray realm = p.value("realm");
    const QByteArray nonce = p.value("nonce");
    const QByteArray cnonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray count = "00000001";
    bool qopAuth = false;
    for (const QByteArray& qop : p.value("qop").split(','))
        qopAuth = qopAuth || qop.trimmed().toLower() == "auth";
    QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
    if (session)
        ha1 = md5Hex(ha1 + ':' + nonce + ':' + cnonce);
    const QByteArray ha2 = md5Hex(method + ':' + uri);
    const QByteArray response = qopAuth
        ? md5Hex(ha1 + ':' + nonce + ':' + count + ':' + cnonce + ":auth:" + ha2)
        : md5Hex(ha1 + ':' + nonce + ':' + ha2);
    QByteArray answer = "Digest username=" + quoted(user) + ", realm=" + quoted(realm) +
                        ", nonce=" + quoted(nonce) + ", uri=" + quoted(uri) +
                        ", response=" + quoted(response) + ", algorithm=" + algorithm;
    if (p.contains("opaque"))
        answer += ", opaque=" + quoted(p.value("opaque"));
    if (qopAuth)
        answer += ", qop=auth, nc=" + count + ", cnonce=" + quoted(cnonce);
    return answer;
}

} // namespace

QByteArray challengeAuthorization(const QList<QByteArray>& challenges, const QString& user,
                                  const QString& password, const QByteArray& method,
                                  const QByteArray& uri)
{
    for (const QByteArray& challenge : challenges) {
        if (schemeOf(challenge) == "digest") {
            const QByteArray answer = digestAnswer(challenge, user.toUtf8(), password.toUtf8(), method, uri);
            if (!answer.isEmpty())
                return answer;
        }
    }
    for (const QByteArray& challenge : challenges) {
        if (schemeOf(challenge) == "basic")
            return "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
    }
    return QByteArray();
}
