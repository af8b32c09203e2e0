/*
 * Puts the process into the named locale, taking the installed one when setlocale accepts it and
 * otherwise building it with localedef into a temporary directory. Destruction goes back to "C"
 * and drops LOCPATH if that directory was created.
 */
#include "tests/support/ScopedLocale.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>

ScopedLocale::ScopedLocale(const char* name, const char* source, const char* charmap)
{
    if (setlocale(LC_ALL, name)) {
        m_active = true;
        return;
    }
    const QString localedef = QStandardPaths::findExecutable("localedef");
    if (localedef.isEmpty())
        return;
    m_dir.reset(new QTemporaryDir);
    if (!m_dir->isValid())
        return;
    const QString target = QDir(m_dir->path()).filePath(QString::fromLatin1(name));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // localedef exits non-zero on mere warnings, so only the result counts.
    process.start(localedef, {"-i", QString::fromLatin1(source), "-f", QString::fromLatin1(charmap), target});
    if (!process.waitForFinished(60000) || !QDir(target).exists())
        return;
    // The C library searches LOCPATH during setlocale, so the variable has to be set before the
    // second attempt.
    setenv("LOCPATH", QFile::encodeName(m_dir->path()).constData(), 1);
    m_active = setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale()
{
    setlocale(LC_ALL, "C");
    if (m_dir)
        unsetenv("LOCPATH");
}
