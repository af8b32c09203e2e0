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
    const QString temporary = DsfWriter::newTemporaryPath(outputPath);
    // access() passes folders where root can create nothing (sysfs, /dev/fd):
    // only making the file tells.
    const int fd = open(QFile::encodeName(temporary).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        m_guard.arm(QString());
        return false;
    }
    close(fd);
    m_temporaryPath = temporary;
    m_guard.arm(temporary);
    return true;
}

void ResultFile::removeNow()
{
    if (m_temporaryPath.isEmpty())
        return;
    // Once the result took the output's place, the name is free again.
    PartialFileGuard::removeArmedFile();
    m_temporaryPath.clear();
}
