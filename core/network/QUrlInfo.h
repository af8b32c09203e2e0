/*
 * Declares a value type for a directory entry, with its fields hidden behind a pointer to a struct
 * defined in the source file. A null pointer marks the invalid state, and the first setter call
 * ends it. Sorting helpers take the kind as a plain int, and the type is registered with Qt's
 * meta-type system.
 */
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace QtDepricated {

// One remote directory entry as an FTP listing describes it. Holds its fields
// privately and deep-copies them; an entry that holds nothing is invalid.
class QUrlInfo
{
public:
    // Sort kinds of greaterThan, lessThan and equal.
    enum SortKind { ByName = 0, ByLastModified = 1, BySize = 2 };

    QUrlInfo();
    QUrlInfo(const QUrlInfo& other);
    // Always yields a valid entry, even if every argument is empty or zero. Fields are written
    // directly, so overridden setters are not called.
    QUrlInfo(const QString& name, int permissions, const QString& owner, const QString& group, qint64 size,
             const QDateTime& lastModified, const QDateTime& lastRead, bool isDir, bool isFile, bool isSymLink,
             bool isWritable, bool isReadable, bool isExecutable);
    QUrlInfo(const QUrl& url, int permissions, const QString& owner, const QString& group, qint64 size,
             const QDateTime& lastModified, const QDateTime& lastRead, bool isDir, bool isFile, bool isSymLink,
             bool isWritable, bool isReadable, bool isExecutable);
    virtual ~QUrlInfo();
    QUrlInfo& operator=(const QUrlInfo& other);

    // Overrides should call the base version, since m_data is private and derived classes cannot
    // write the field themselves.
    virtual void setName(const QString& name);
    virtual void setDir(bool isDir);
    virtual void setFile(bool isFile);
    virtual void setSymLink(bool isSymLink);
    virtual void setOwner(const QString& owner);
    virtual void setGroup(const QString& group);
    virtual void setSize(qint64 size);
    virtual void setWritable(bool isWritable);
    virtual void setReadable(bool isReadable);
    virtual void setPermissions(int permissions);
    virtual void setLastModified(const QDateTime& time);
    void setLastRead(const QDateTime& time);

    bool isValid() const { return m_data != nullptr; }
    QString name() const;
    int permissions() const;
    QString owner() const;
    QString group() const;
    qint64 size() const;
    QDateTime lastModified() const;
    QDateTime lastRead() const;
    bool isDir() const;
    bool isFile() const;
    bool isSymLink() const;
    bool isWritable() const;
    bool isReadable() const;
    // The executable flag has no setter; it comes from a full constructor or from copying another
    // entry.
    bool isExecutable() const;

    bool operator==(const QUrlInfo& other) const;
    bool operator!=(const QUrlInfo& other) const { return !(*this == other); }

    static bool greaterThan(const QUrlInfo& a, const QUrlInfo& b, int sortKind);
    static bool lessThan(const QUrlInfo& a, const QUrlInfo& b, int sortKind);
    static bool equal(const QUrlInfo& a, const QUrlInfo& b, int sortKind);

private:
    struct Data;
    Data& data();

    // Owned by this object alone. The initializer matters because the default constructor sets
    // nothing itself.
    Data* m_data = nullptr;
};

} // namespace QtDepricated

// Lets a QVariant carry entries. The macro has to stand outside the namespace and needs the public
// default constructor, copy constructor and destructor.
Q_DECLARE_METATYPE(QtDepricated::QUrlInfo)
