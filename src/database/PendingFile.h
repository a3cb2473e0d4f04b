#pragma once

#include <QString>
#include <QTemporaryFile>

// A file that appears under its name only once it is complete. It is written under a
// name of its own beside its target and takes the target's name in one step when
// committed; dropped otherwise, with this object. It is readable by its owner only
// from the moment it exists, as it holds personal data: no other user can open it in
// between, nor keep it open for what is written later.
class PendingFile
{
public:
    explicit PendingFile(const QString& target);

    // Creates the file, open for writing; false (see errorString) when it cannot.
    bool open();
    // Closes it, so that a writer of its own can take it by its path.
    void close() { m_file.close(); }
    QIODevice& device() { return m_file; }
    // Where it is written until committed.
    QString path() const { return m_file.fileName(); }
    const QString& target() const { return m_target; }

    // Gives it the target's name, in place of an existing file when `replace` (which
    // the file takes over in the same step), else only when there is none. False
    // (see errorString) when it could not; the file is then still dropped later.
    bool commit(bool replace);
    // Why opening, a write or committing failed.
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    QString m_target;
    QTemporaryFile m_file;
    QString m_error;
};
