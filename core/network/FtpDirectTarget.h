#pragma once

#include <QtGlobal>

// A download target that lends its own memory to the data connection: the
// socket then reads straight into it, with no buffer in between.
class FtpDirectTarget
{
public:
    virtual ~FtpDirectTarget() = default;
    // Where the next bytes go and how many fit (*room); null when none fit now.
    virtual char* freeSpace(qint64* room) = 0;
    // The first n bytes at freeSpace() now hold the download.
    virtual void commit(qint64 n) = 0;
};
