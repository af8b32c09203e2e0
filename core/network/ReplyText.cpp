#include "core/network/ReplyText.h"

QString textUpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QString messageTextFromReply(const QString& text)
{
    QString clean;
    clean.reserve(qMin(text.size(), maxReplyTextLength));
    for (const QChar c : text) {
        if (clean.size() >= maxReplyTextLength) {
            clean += QLatin1String("...");
            break;
        }
        const ushort code = c.unicode();
        const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0);
        if (control && code != '\n' && code != '\t')
            continue;
        clean += c;
    }
    return clean;
}

QString withoutUrlSecrets(QString text, const QUrl& url, bool dropQuery)
{
    QUrl::FormattingOptions keep = QUrl::RemovePassword;
    if (dropQuery)
        keep |= QUrl::RemoveQuery;
    const QString safe = url.toString(keep);
    // Longest forms first so that a shorter one never splits a longer one.
    const QString forms[] = {QString::fromUtf8(url.toEncoded()), url.toString(),
                             url.toString(QUrl::FullyDecoded)};
    for (const QString& form : forms) {
        if (!form.isEmpty() && form != safe)
            text.replace(form, safe);
    }
    return text;
}
