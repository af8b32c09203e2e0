/*
 * Pins number formatting to the C locale and turns Qt's log messages into tab-separated lines on
 * standard error. Once installed, the handler gets each Qt message, names its severity, flattens
 * its text to one line and writes it out, or hands a fatal one to exitWithError instead.
 */
#include "impute/io/host/ProcessSetup.h"

#include "impute/io/host/ControlLines.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <clocale>

namespace {

QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

const char* kindName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

void handleQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const QString text = QStringLiteral("Qt %1: %2").arg(QLatin1String(kindName(type)), oneLine(message));
    if (type == QtFatalMsg)
        exitWithError(text);
    // One fwrite per line, so a message from another thread never splits
    // a control line.
    writeStderrLine("DEBUG_OUTPUT\t" + text.toLocal8Bit() + "\n");
}

}  // namespace

void useCLocale()
{
    QLocale::setDefault(QLocale::c());
    // The name is copied into a QByteArray because the next setlocale call may overwrite the
    // string that this one returns a pointer to.
    const QByteArray ctype = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_ALL, "C");
    setlocale(LC_CTYPE, ctype.constData());
}

void routeQtMessagesToControlLines()
{
    qInstallMessageHandler(handleQtMessage);
}
