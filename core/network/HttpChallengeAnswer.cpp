/*
 * Turns the WWW-Authenticate values of a server into one Authorization value.
 * challengeAuthorization lets challengesOf cut the header values into single challenges, ranks the
 * Digest ones with digestStrength and passes the best to digestAnswer; Basic is used only when no
 * Digest can be answered. The helpers hand challenges on as plain text, so parametersOf parses
 * that text again wherever a parameter is needed. Nothing is kept between calls: each Digest
 * answer draws a new client nonce.
 */
#include "core/network/HttpChallengeAnswer.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>

namespace {

bool isTokenChar(char c)
{
    // A blank, '=', ',' and '"' are not token characters, which is how the parsers below find the
    // end of a scheme name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

// The elements of a header value between its commas, commas inside quoted strings kept.
QList<QByteArray> commaElements(const QByteArray& value)
{
    QList<QByteArray> elements;
    QByteArray current;
    bool quoted = false;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        // An escaped character is copied along with its backslash, so that \" does not end the
        // quoted string; parametersOf takes the backslash away later.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += c;
            current += value.at(++i);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            elements.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    // The last element has no comma after it. An empty value still gives one empty element, which
    // challengesOf skips.
    elements.append(current.trimmed());
    return elements;
}

// An element that opens a challenge: a scheme token, then a blank or nothing (not "name=").
bool opensChallenge(const QByteArray& element)
{
    int at = 0;
    while (at < element.size() && isTokenChar(element.at(at)))
        ++at;
    if (at == 0)
        return false;
    if (at == element.size())
        return true;
    if (element.at(at) != ' ' && element.at(at) != '\t')
        return false;
    // Blanks may also stand before an '=': realm = "x" is a parameter, while in Basic realm="x" a
    // name follows the blank, so it opens a challenge.
    while (at < element.size() && (element.at(at) == ' ' || element.at(at) == '\t'))
        ++at;
    return at == element.size() || element.at(at) != '=';
}

// Each challenge of the header values, as "scheme param, param": one header may carry several
// (RFC 7235 lets them share a line, separated by the same commas as their parameters).
QList<QByteArray> challengesOf(const QList<QByteArray>& headerValues)
{
    QList<QByteArray> challenges;
    for (const QByteArray& value : headerValues) {
        // Starts anew with each header value: parameters that come before any scheme are dropped,
        // not added to the last challenge of the previous value.
        bool open = false;
        for (const QByteArray& element : commaElements(value)) {
            if (element.isEmpty())
                continue;
            if (opensChallenge(element)) {
                challenges.append(element);
                open = true;
            } else if (open) {
                // Digest realm="r", nonce="n", Basic realm="r" comes as three elements; the second
                // is joined to the first again, which leaves two challenges.
                challenges.last() += ", " + element;
            }
        }
    }
    return challenges;
}

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QByteArray sha256Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// The scheme of a challenge ("digest", "basic"), lower case.
QByteArray schemeOf(const QByteArray& challenge)
{
    int end = 0;
    while (end < challenge.size() && isTokenChar(challenge.at(end)))
        ++end;
    return challenge.left(end).toLower();
}

// name=value and name="quoted value" pairs after the scheme; names lower case.
QHash<QByteArray, QByteArray> parametersOf(const QByteArray& challenge)
{
    QHash<QByteArray, QByteArray> parameters;
    int at = 0;
    while (at < challenge.size() && isTokenChar(challenge.at(at)))
        ++at;
    const int size = challenge.size();
    while (at < size) {
        while (at < size && (challenge.at(at) == ' ' || challenge.at(at) == '\t' || challenge.at(at) == ','))
            ++at;
        const int equals = challenge.indexOf('=', at);
        if (equals < 0)
            break;
        const QByteArray name = challenge.mid(at, equals - at).trimmed().toLower();
        at = equals + 1;
        QByteArray value;
        if (at < size && challenge.at(at) == '"') {
            // Commas and '=' inside the quotes belong to the value. Without a closing quote the
            // value runs to the end of the challenge, and the outer loop then stops.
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
        // A name given twice keeps its last value.
        parameters.insert(name, value);
    }
    return parameters;
}

QByteArray quoted(const QByteArray& value)
{
    QByteArray escaped = value;
    // Backslashes go first; the other way round, those just put before the quotes would be doubled
    // as well.
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

// How strong a Digest challenge's algorithm is: 0 when it is none this answers.
int digestStrength(const QByteArray& challenge)
{
    // A challenge that names no algorithm counts as MD5, the same default digestAnswer uses.
    const QByteArray algorithm = parametersOf(challenge).value("algorithm", "MD5").toLower();
    if (algorithm == "sha-256" || algorithm == "sha-256-sess")
        return 2;
    if (algorithm == "md5" || algorithm == "md5-sess")
        return 1;
    return 0;
}

// Builds the Digest header from hashes, so the password itself is not sent. The method and uri
// must be exactly those of the request line, since the server hashes what it received and
// compares.
QByteArray digestAnswer(const QByteArray& challenge, const QByteArray& user, const QByteArray& password,
                        const QByteArray& method, const QByteArray& uri)
{
    const QHash<QByteArray, QByteArray> p = parametersOf(challenge);
    const QByteArray algorithm = p.value("algorithm", "MD5");
    const bool session = algorithm.toLower().endsWith("-sess");
    const auto hex = algorithm.toLower().startsWith("sha-256") ? sha256Hex : md5Hex;
    const QByteArray realm = p.value("realm");
    const QByteArray nonce = p.value("nonce");
    const QByteArray cnonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Stays at one because every answer comes with its own cnonce and is made for a single
    // request.
    const QByteArray count = "00000001";
    bool qopAuth = false;
    // The server may list several values: "auth-int, auth" sets qopAuth through its second entry.
    for (const QByteArray& qop : p.value("qop").split(','))
        qopAuth = qopAuth || qop.trimmed().toLower() == "auth";
    QByteArray ha1 = hex(user + ':' + realm + ':' + password);
    // The -sess variants bind the first hash to both nonces, so cnonce has to be drawn before this
    // point.
    if (session)
        ha1 = hex(ha1 + ':' + nonce + ':' + cnonce);
    const QByteArray ha2 = hex(method + ':' + uri);
    const QByteArray response = qopAuth
        ? hex(ha1 + ':' + nonce + ':' + count + ':' + cnonce + ":auth:" + ha2)
        : hex(ha1 + ':' + nonce + ':' + ha2);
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

QByteArray challengeAuthorization(const QList<QByteArray>& headerValues, const QString& user,
                                  const QString& password, const QByteArray& method,
                                  const QByteArray& uri)
{
    // The strongest challenge answered, wherever the server listed it: Basic would send the
    // password itself, readable on plain HTTP.
    const QList<QByteArray> challenges = challengesOf(headerValues);
    // Points into the challenges list, which therefore must stay unchanged until digestAnswer has
    // read it.
    const QByteArray* strongest = nullptr;
    int strength = 0;
    for (const QByteArray& challenge : challenges) {
        if (schemeOf(challenge) != "digest")
            continue;
        const int candidate = digestStrength(challenge);
        // Basic, Digest MD5, Digest SHA-256 takes strength from 0 to 1 to 2 and picks the last. Of
        // equals the first stays, and an unknown algorithm (0) is never chosen.
        if (candidate > strength) {
            strongest = &challenge;
            strength = candidate;
        }
    }
    if (strongest)
        return digestAnswer(*strongest, user.toUtf8(), password.toUtf8(), method, uri);
    for (const QByteArray& challenge : challenges) {
        if (schemeOf(challenge) == "basic")
            return "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
    }
    return QByteArray();
}
