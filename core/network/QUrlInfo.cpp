/*
 * Keeps an entry's fields in one heap block that is absent while the entry is empty. The full
 * constructors allocate it, setters reach it through data(), which creates it on demand, and
 * getters fall back to empty, zero or false without it. Copying duplicates the block, so no two
 * entries share one. The static comparisons go through the getters, while operator== reads the
 * blocks directly.
 */
#include "core/network/QUrlInfo.h"

namespace QtDepricated {

// These defaults show when a setter fills an empty entry. After setSize(5) on a
// default-constructed entry, isFile(), isReadable() and isWritable() turn from false to true,
// because the new block brings them along. The full constructors overwrite every field.
struct QUrlInfo::Data
{
    QString name;
    int permissions = 0;
    QString owner;
    QString group;
    qint64 size = 0;
    QDateTime lastModified;
    QDateTime lastRead;
    bool isDir = false;
    bool isFile = true;
    bool isSymLink = false;
    bool isWritable = true;
    bool isReadable = true;
    bool isExecutable = false;
};

QUrlInfo::QUrlInfo() = default;

// Copying an empty entry gives another empty one, not one with default fields.
QUrlInfo::QUrlInfo(const QUrlInfo& other)
    : m_data(other.m_data ? new Data(*other.m_data) : nullptr)
{
}

QUrlInfo::QUrlInfo(const QString& name, int permissions, const QString& owner, const QString& group, qint64 size,
                   const QDateTime& lastModified, const QDateTime& lastRead, bool isDir, bool isFile,
                   bool isSymLink, bool isWritable, bool isReadable, bool isExecutable)
    : m_data(new Data)
{
    m_data->name = name;
    m_data->permissions = permissions;
    m_data->owner = owner;
    m_data->group = group;
    m_data->size = size;
    m_data->lastModified = lastModified;
    m_data->lastRead = lastRead;
    m_data->isDir = isDir;
    m_data->isFile = isFile;
    m_data->isSymLink = isSymLink;
    m_data->isWritable = isWritable;
    m_data->isReadable = isReadable;
    m_data->isExecutable = isExecutable;
}

// Takes the name from the last path segment after percent-decoding: "/pub/my%20file.txt" gives "my
// file.txt". A path that ends in a slash gives an empty name, yet the entry is still valid.
QUrlInfo::QUrlInfo(const QUrl& url, int permissions, const QString& owner, const QString& group, qint64 size,
                   const QDateTime& lastModified, const QDateTime& lastRead, bool isDir, bool isFile,
                   bool isSymLink, bool isWritable, bool isReadable, bool isExecutable)
    : QUrlInfo(url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1), permissions, owner, group, size,
               lastModified, lastRead, isDir, isFile, isSymLink, isWritable, isReadable, isExecutable)
{
}

QUrlInfo::~QUrlInfo()
{
    delete m_data;
}

QUrlInfo& QUrlInfo::operator=(const QUrlInfo& other)
{
    if (this == &other)
        return *this;
    // Assigning an empty entry must drop the block, since isValid() looks at nothing but the
    // pointer.
    if (!other.m_data) {
        delete m_data;
        m_data = nullptr;
    } else {
        // data() allocates first if this entry was empty; otherwise the existing block is reused
        // and overwritten.
        data() = *other.m_data;
    }
    return *this;
}

// The one place that allocates lazily. Calling it makes the entry valid, so code that only reads
// must test m_data instead.
QUrlInfo::Data& QUrlInfo::data()
{
    if (!m_data)
        m_data = new Data;
    return *m_data;
}

void QUrlInfo::setName(const QString& name) { data().name = name; }
void QUrlInfo::setDir(bool isDir) { data().isDir = isDir; }
void QUrlInfo::setFile(bool isFile) { data().isFile = isFile; }
void QUrlInfo::setSymLink(bool isSymLink) { data().isSymLink = isSymLink; }
void QUrlInfo::setOwner(const QString& owner) { data().owner = owner; }
void QUrlInfo::setGroup(const QString& group) { data().group = group; }
void QUrlInfo::setSize(qint64 size) { data().size = size; }
void QUrlInfo::setWritable(bool isWritable) { data().isWritable = isWritable; }
void QUrlInfo::setReadable(bool isReadable) { data().isReadable = isReadable; }
void QUrlInfo::setPermissions(int permissions) { data().permissions = permissions; }
void QUrlInfo::setLastModified(const QDateTime& time) { data().lastModified = time; }
void QUrlInfo::setLastRead(const QDateTime& time) { data().lastRead = time; }

QString QUrlInfo::name() const { return m_data ? m_data->name : QString(); }
int QUrlInfo::permissions() const { return m_data ? m_data->permissions : 0; }
QString QUrlInfo::owner() const { return m_data ? m_data->owner : QString(); }
QString QUrlInfo::group() const { return m_data ? m_data->group : QString(); }
qint64 QUrlInfo::size() const { return m_data ? m_data->size : 0; }
QDateTime QUrlInfo::lastModified() const { return m_data ? m_data->lastModified : QDateTime(); }
QDateTime QUrlInfo::lastRead() const { return m_data ? m_data->lastRead : QDateTime(); }
bool QUrlInfo::isDir() const { return m_data && m_data->isDir; }
// An empty entry answers false here, although a fresh block starts with isFile set.
bool QUrlInfo::isFile() const { return m_data && m_data->isFile; }
bool QUrlInfo::isSymLink() const { return m_data && m_data->isSymLink; }
bool QUrlInfo::isWritable() const { return m_data && m_data->isWritable; }
bool QUrlInfo::isReadable() const { return m_data && m_data->isReadable; }
bool QUrlInfo::isExecutable() const { return m_data && m_data->isExecutable; }

bool QUrlInfo::operator==(const QUrlInfo& other) const
{
    // Two empty entries are equal, and an empty one never equals a filled one, even if that one
    // holds only defaults.
    if (!m_data || !other.m_data)
        return !m_data && !other.m_data;
    const Data& a = *m_data;
    const Data& b = *other.m_data;
    return a.name == b.name && a.permissions == b.permissions && a.owner == b.owner && a.group == b.group
        && a.size == b.size && a.lastModified == b.lastModified && a.lastRead == b.lastRead && a.isDir == b.isDir
        && a.isFile == b.isFile && a.isSymLink == b.isSymLink && a.isWritable == b.isWritable
        && a.isReadable == b.isReadable && a.isExecutable == b.isExecutable;
}

// An empty entry takes part with an empty name, a null time or size 0. Names compare by character
// code, so case matters: "a" is greater than "B". An unknown sort kind gives false.
bool QUrlInfo::greaterThan(const QUrlInfo& a, const QUrlInfo& b, int sortKind)
{
    switch (sortKind) {
    case ByName:
        return a.name() > b.name();
    case ByLastModified:
        return a.lastModified() > b.lastModified();
    case BySize:
        return a.size() > b.size();
    default:
        return false;
    }
}

bool QUrlInfo::lessThan(const QUrlInfo& a, const QUrlInfo& b, int sortKind)
{
    return !greaterThan(a, b, sortKind);
}

// Compares just the field that sortKind selects, so two files of 10 bytes are equal under BySize
// whatever their names. An unknown kind gives false.
bool QUrlInfo::equal(const QUrlInfo& a, const QUrlInfo& b, int sortKind)
{
    switch (sortKind) {
    case ByName:
        return a.name() == b.name();
    case ByLastModified:
        return a.lastModified() == b.lastModified();
    case BySize:
        return a.size() == b.size();
    default:
        return false;
    }
}

} // namespace QtDepricated
