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
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0);
        if (!control || code == '\n' || code == '\t')
            clean += c;
    }
    clean = withoutCredentialParameters(clean);
    if (clean.size() <= maxReplyTextLength)
        return clean;
    int keep = maxReplyTextLength;
    if (clean.at(keep - 1).isHighSurrogate())
        --keep;
    return clean.left(keep) + QLatin1String("...");
}

QString withoutCredentialParameters(QString text)
{
    // A parameter name counts only at the start of a parameter (after ?, &, ; or a separator),
    // so "mytoken=" or "nosignature=" are left alone; the value runs to the next delimiter.
    static const QRegularExpression parameter(
        QStringLiteral("(^|[?&;\\s\"'<>(,])(x-amz-(?:signature|credential|security-token|date|expires)|"
                       "signature|expires|awsaccesskeyid|sig|token|access_token|refresh_token|"
                       "id_token|auth_token|session_token|api_key|apikey|key|secret|client_secret|"
                       "password|passwd|pwd)=(\"[^\"]*(?:\"|$)|'[^']*(?:'|$)|[^&;\\s\"'<>#]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression element(
        QStringLiteral("<(SignatureProvided|AWSAccessKeyId|StringToSign|StringToSignBytes|"
                       "CanonicalRequest|CanonicalRequestBytes)>[^<]*(?:</\\1>|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Scheme, "//", then user info up to the "@" that ends it (before any path, query or blank).
    static const QRegularExpression userInfo(
        QStringLiteral("\\b([a-z][a-z0-9+.-]*://)[^/?#@\\s\"'<>]*@"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(userInfo, QStringLiteral("\\1"));
    text.replace(parameter, QStringLiteral("\\1\\2=[removed]"));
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
