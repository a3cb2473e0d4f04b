/*
 * Picks the password file's path from the environment and tests a file's permission bits.
 */
#include "PasswordFile.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace PasswordFile {

QString path()
{
    const QString named = qEnvironmentVariable("PGPASSFILE");
    return named.isEmpty() ? QDir::home().filePath(".pgpass") : named;
}

bool isOpenToOthers(const QString& path)
{
    struct stat status {};
    // stat follows symbolic links, so the target's mode counts.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // Mode 0640 leaves 040, so true; 0600 leaves 0.
    return (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

} // namespace PasswordFile
