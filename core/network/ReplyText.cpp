#include "core/network/ReplyText.h"

#include <QRegularExpression>

QString textUpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QByteArray replyTextHead(const QByteArray& body)
{
    return body.left(maxReplyTextHeadBytes);
}

QString messageTextFromReply(const QString& text)
{
    // Controls go first (a BEL inside "pass\aword=" must not hide the name from the scrub), the
    // scrub sees the whole text, and only then is it cut: a cut first could split a secret so
    // that no pattern matches what is left of it.
    // Invisible format characters go with them: a bidi override (U+202E) or isolate shows the
    // rest of the line reversed, zero-width ones and tags (U+E0000..) hide text from the reader.
    QString clean;
    clean.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0);
        const bool hidden = QChar::category(code) == QChar::Other_Format || code == 0x2028 || code == 0x2029;
        if ((!control && !hidden) || code == '\n' || code == '\t') {
            clean += text.at(i);
            if (pair)
                clean += text.at(i + 1);
        }
        if (pair)
            ++i;
    }
    clean = withoutCredentialParameters(clean);
    if (clean.size() <= maxReplyTextLength)
        return clean;
    int keep = maxReplyTextLength;
    if (clean.at(keep - 1).isHighSurrogate())
        --keep;
    return clean.left(keep) + QLatin1String("...");
}

// The parameter names whose values are secrets, as one regular-expression alternative.
#define CREDENTIAL_NAMES                                                                          \
    "x-amz-(?:signature|credential|security-token|date|expires)|"                                 \
    "signature|expires|awsaccesskeyid|sig|token|access_token|refresh_token|"                      \
    "id_token|auth_token|session_token|api_key|apikey|key|secret|client_secret|"                  \
    "password|passwd|pwd"
// The schemes of an Authorization header.
#define AUTHORIZATION_SCHEMES "(?:Basic|Bearer|Digest|AWS4-HMAC-SHA256|AWS|Negotiate|NTLM|Token|OAuth)"

QString withoutCredentialParameters(QString text)
{
    // A parameter name counts only at the start of a parameter (after ?, &, ; or a separator),
    // so "mytoken=" or "nosignature=" are left alone; the value runs to the next delimiter.
    static const QRegularExpression parameter(
        QStringLiteral("(^|[?&;\\s\"'<>(,])(" CREDENTIAL_NAMES ")=(\"[^\"]*(?:\"|$)|'[^']*(?:'|$)|[^&;\\s\"'<>#]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression element(
        QStringLiteral("<(SignatureProvided|AWSAccessKeyId|StringToSign|StringToSignBytes|"
                       "CanonicalRequest|CanonicalRequestBytes)>[^<]*(?:</\\1>|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Scheme, "//", then user info up to the "@" that ends it (before any path, query or blank).
    static const QRegularExpression userInfo(
        QStringLiteral("\\b([a-z][a-z0-9+.-]*://)[^/?#@\\s\"'<>]*@"),
        QRegularExpression::CaseInsensitiveOption);
    // And in a URL that is itself percent-encoded ("ftp%3A%2F%2Fuser%3Apass%40host").
    static const QRegularExpression encodedUserInfo(
        QStringLiteral("\\b([a-z][a-z0-9+.-]*%3A%2F%2F)(?:(?!%2F|%3F|%23|%40)[^/?#@\\s\"'<>])*%40"),
        QRegularExpression::CaseInsensitiveOption);
    // The same names inside a URL that is itself percent-encoded (a redirect target quoted in
    // a query or a body): "%3F" or "%26" before the name, "%3D" after it, "%26" ending the value.
    static const QRegularExpression encodedParameter(
        QStringLiteral("(%3F|%26|%2C|%22|%27)(" CREDENTIAL_NAMES ")%3D(?:(?!%26)[^&;\\s\"'<>#])*"),
        QRegularExpression::CaseInsensitiveOption);
    // The same names as JSON members: "password": "..." (error bodies echoing the request).
    static const QRegularExpression jsonMember(
        QStringLiteral("\"(" CREDENTIAL_NAMES ")\"\\s*:\\s*\"(?:[^\"\\\\]|\\\\.)*(?:\"|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // An echoed Authorization header: what follows its scheme is the credential itself (Basic is
    // the password in Base64), to the end of the line, or of the quoted value in JSON.
    static const QRegularExpression quotedAuthorization(
        QStringLiteral("\\b((?:proxy-)?authorization\"\\s*:\\s*\"" AUTHORIZATION_SCHEMES ")[ \\t]+[^\"\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression authorization(
        QStringLiteral("\\b((?:proxy-)?authorization\\s*[:=]\\s*" AUTHORIZATION_SCHEMES ")[ \\t]+[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(userInfo, QStringLiteral("\\1"));
    text.replace(encodedUserInfo, QStringLiteral("\\1"));
    text.replace(quotedAuthorization, QStringLiteral("\\1 [removed]"));
    text.replace(authorization, QStringLiteral("\\1 [removed]"));
    text.replace(parameter, QStringLiteral("\\1\\2=[removed]"));
    text.replace(encodedParameter, QStringLiteral("\\1\\2%3D[removed]"));
    text.replace(jsonMember, QStringLiteral("\"\\1\": \"[removed]\""));
    text.replace(element, QStringLiteral("<\\1>[removed]</\\1>"));
    return text;
}

QString withoutUrlSecrets(QString text, const QUrl& url, bool dropQuery)
{
    QUrl::FormattingOptions keep = QUrl::RemoveUserInfo;
    if (dropQuery)
        keep |= QUrl::RemoveQuery;
    const QString safe = url.toString(keep);
    // Longest forms first so that a shorter one never splits a longer one. QUrl decodes only
    // components fully, so the decoded whole is built from the encoded form.
    const QByteArray encoded = url.toEncoded();
    const QString forms[] = {QString::fromUtf8(encoded), url.toString(),
                             QUrl::fromPercentEncoding(encoded)};
    for (const QString& form : forms) {
        if (!form.isEmpty() && form != safe)
            text.replace(form, safe);
    }
    return withoutCredentialParameters(text);
}

QString urlProblemText(const QUrl& url)
{
    const QString text = url.errorString();
    const int source = text.indexOf(QLatin1String("; source was"));
    return messageTextFromReply(source < 0 ? QStringLiteral("malformed") : text.left(source));
}
