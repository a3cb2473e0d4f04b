#include "PendingFile.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

PendingFile::PendingFile(const QString& target) : m_target(target), m_file(target + ".XXXXXX.partial") {}

bool PendingFile::open()
{
    // QTemporaryFile creates the file with mode 0600, whatever the umask.
    return m_file.open();
}

bool PendingFile::commit(bool replace)
{
    if (m_file.isOpen()) {
        if (!m_file.flush())
            return false;
        // On the disk before it takes the name, so that a crash never leaves the name
        // on a file cut short.
        if (fsync(m_file.handle()) != 0) {
            m_error = systemError();
            return false;
        }
        m_file.close();
    }
    // rename(2) replaces an existing target in the same step; QFile refuses one.
    QFile file(path());
    const bool done = replace ? std::rename(QFile::encodeName(path()).constData(),
                                            QFile::encodeName(m_target).constData()) == 0
                              : file.rename(m_target);
    if (!done) {
        m_error = replace ? systemError() : file.errorString();
        return false;
    }
    m_file.setAutoRemove(false);
    return true;
}
