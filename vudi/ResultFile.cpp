#include "vudi/ResultFile.h"

#include "core/datasets/DsfWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

ResultFile::~ResultFile()
{
    removeNow();
}

bool ResultFile::reserve(const QString& outputPath, QString* reason)
{
    m_outputPath = outputPath;
    // access() passes folders where root can create nothing (sysfs, /dev/fd):
    // only making a file tells. It goes again at once, so an engine that
    // crashes, is killed or calls _exit leaves nothing behind; a name left by
    // such an earlier run of the same process id is passed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temporary = DsfWriter::newTemporaryPath(outputPath);
        const QByteArray name = QFile::encodeName(temporary);
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        close(fd);
        unlink(name.constData());
        m_temporaryPath = temporary;
        m_guard.arm(temporary);
        return true;
    }
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    m_guard.arm(QString());
    return false;
}

void ResultFile::removeNow()
{
    if (m_temporaryPath.isEmpty())
        return;
    // Once the result took the output's place, the name is free again.
    PartialFileGuard::removeArmedFile();
    m_temporaryPath.clear();
}
