// Directory listing lines in the Unix long form and the DOS form.
#include "core/network/FtpDataChannel.h"
#include "core/network/FtpReplyAssembler.h"

#include <QDate>
#include <QLocale>
#include <QRegExp>

namespace {

// In the column order of "rwxrwxrwx": owner, group, others. The index must match kMarks below.
const int kPermissionBits[9] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};

// A size too large to hold is unknown (-1), as the status call reports it, not an empty file.
qint64 sizeOrUnknown(const QString& digits)
{
    // The conversion gives 0 on overflow, so ok is needed to tell that from a real size of 0.
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok);
    return ok ? size : -1;
}

bool parseUnixLine(const QString& text, const QString& userName, QtDepricated::QUrlInfo* info)
{
    // Captures: 1 type, 2 nine permission letters, 3 owner, 4 group, 5 size, 6 the three date
    // fields, 7 the name up to the end, inner blanks included. The link count is matched but not
    // captured. Nothing in info is touched unless the whole pattern fits.
    QRegExp unixPattern(QStringLiteral("^([\\-dl])([a-zA-Z\\-]{9,9})\\s+\\d+\\s+(\\S*)\\s+(\\S*)\\s+(\\d+)\\s+"
                                       "(\\S+\\s+\\S+\\s+\\S+)\\s+(\\S.*)"),
                        Qt::CaseSensitive);
    if (unixPattern.indexIn(text) != 0)
        return false;
    const QStringList caps = unixPattern.capturedTexts();

    const QString type = caps.at(1);
    const bool isLink = type == QLatin1String("l");
    // A link is marked as a directory as well as a link, and not as a file; the type letter does
    // not tell what it points to.
    info->setDir(type != QLatin1String("-"));
    info->setFile(type == QLatin1String("-"));
    info->setSymLink(isLink);

    QString name = caps.at(7);
    if (isLink) {
        // The line shows the target behind the name: "current -> v2" is cut to "current".
        const int arrow = name.indexOf(QLatin1String(" ->"));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    info->setName(name);
    info->setOwner(caps.at(3));
    info->setGroup(caps.at(4));
    info->setSize(sizeOrUnknown(caps.at(5)));

    QString dateText = caps.at(6);
    // The month gets the capital used by the C locale names, "jan" becoming "Jan". The pattern
    // guarantees that the text is not empty.
    dateText[0] = dateText.at(0).toUpper();
    // Tried in this order until one fits. Entries 1 and 3 are those with a time but no year, and
    // the test on matched below relies on these positions.
    static const char* const formats[] = {"MMM dd  yyyy", "MMM dd hh:mm", "MMM  d  yyyy",
                                          "MMM  d hh:mm", "MMM  d yyyy",  "MMM dd yyyy"};
    const QLocale c = QLocale::c();
    QDateTime modified;
    int matched = -1;
    for (int i = 0; i < 6; ++i) {
        modified = c.toDateTime(dateText, QLatin1String(formats[i]));
        if (modified.isValid()) {
            matched = i;
            break;
        }
    }
    if (matched == 1 || matched == 3) {
        // No year given: the most recent such date, allowing a day of clock skew.
        const QDateTime now = QDateTime::currentDateTime();
        // If today is 10 March 2024, "Dec 24 08:00" first becomes December 2024, far more than a
        // day ahead, and is moved to 2023. "Mar 09 08:00" stays in 2024.
        modified.setDate(QDate(now.date().year(), modified.date().month(), modified.date().day()));
        if (now.secsTo(modified) > 86400)
            modified = modified.addYears(-1);
    }
    if (modified.isValid())
        info->setLastModified(modified);

    const QString permissionText = caps.at(2);
    static const char kMarks[9] = {'r', 'w', 'x', 'r', 'w', 'x', 'r', 'w', 'x'};
    int permissions = 0;
    // A column counts only when it holds its own letter: "rw-r--r--" gives 0400 + 0200 + 040 + 04
    // = 0644.
    for (int i = 0; i < 9; ++i) {
        if (permissionText.at(i) == QLatin1Char(kMarks[i]))
            permissions |= kPermissionBits[i];
    }
    info->setPermissions(permissions);

    // The owner's bits count only if the listed owner is the logged-in user; two empty names match
    // as well. Group bits play no part in readable and writable.
    const bool isOwner = info->owner() == userName || (info->owner().isEmpty() && userName.isEmpty());
    info->setReadable((permissions & 04) || ((permissions & 0400) && isOwner));
    info->setWritable((permissions & 02) || ((permissions & 0200) && isOwner));
    return true;
}

bool parseDosLine(const QString& text, QtDepricated::QUrlInfo* info)
{
    // Matches lines like "01-15-24  03:30PM  <DIR>  docs". The second capture is either the
    // directory mark or the size in digits.
    QRegExp dosPattern(QStringLiteral("^(\\d\\d-\\d\\d-\\d\\d\\d?\\d?\\ \\ \\d\\d:\\d\\d[AP]M)\\s+"
                                      "(<DIR>|\\d+)\\s+(\\S.*)$"),
                       Qt::CaseSensitive);
    if (dosPattern.indexIn(text) != 0)
        return false;
    const QStringList caps = dosPattern.capturedTexts();

    const QString name = caps.at(3);
    info->setName(name);
    info->setSymLink(name.toLower().endsWith(QLatin1String(".lnk")));

    if (caps.at(2) == QLatin1String("<DIR>")) {
        info->setFile(false);
        info->setDir(true);
    } else {
        info->setFile(true);
        info->setDir(false);
        info->setSize(sizeOrUnknown(caps.at(2)));
    }

    // This form lists no permissions, so they are derived from the name: "run.bat" gets 0777,
    // "notes.txt" or a name without a dot 0666.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    const bool executable = extension == QLatin1String("exe") || extension == QLatin1String("bat")
        || extension == QLatin1String("com");
    info->setPermissions(executable ? 0777 : 0666);
    info->setReadable(true);
    info->setWritable(info->isFile());

    // A year of 24 is first read as 1924 and moved to 2024 below, while 98 stays 1998.
    QDateTime modified = QLocale::c().toDateTime(caps.at(1), QStringLiteral("MM-dd-yy  hh:mmAP"));
    // Two-digit years read as 19yy; 00 to 70 mean 2000 to 2070.
    if (modified.isValid() && modified.date().year() <= 1970)
        modified = modified.addYears(100);
    info->setLastModified(modified);
    return true;
}

} // namespace

bool QFtpDTP::parseDir(const QByteArray& line, const QString& userName, QtDepricated::QUrlInfo* info)
{
    if (line.isEmpty())
        return false;
    // Trimming removes the line end, which the name capture of the Unix pattern would otherwise
    // take in.
    const QString text = FtpReplyAssembler::decodeLine(line).trimmed();
    if (text.isEmpty())
        return false;
    // A failed Unix match leaves info untouched for the DOS attempt. Lines in neither form, such
    // as "total 12", give false.
    return parseUnixLine(text, userName, info) || parseDosLine(text, info);
}
