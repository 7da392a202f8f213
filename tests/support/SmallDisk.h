#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace corvane::test {

// A small file system of the test's own, mounted in the test's mount namespace (the build
// wrapper and CI run the tests as root in one); filled to the last byte on demand.
class SmallDisk {
public:
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(qPrintable(m_dir.path()), MNT_DETACH);
    }
    // Empty when mounted; otherwise why it could not be. `size` as tmpfs takes it ("256k", "1m").
    QString mount(const char* size)
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", qPrintable(m_dir.path()), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
            return QStringLiteral("mounting a small tmpfs needs root in a mount namespace of its own (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_mounted = true;
        return QString();
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }
    void fill()
    {
        QFile filler(path(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
    }
    void free() { QFile::remove(path(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace corvane::test
