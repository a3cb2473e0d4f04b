#pragma once

#include <QStringList>
#include <QTextStream>

// The administration tool's commands, separate from its console so tests can run them.
namespace AdminCommands {

// Runs the command that `arguments` (without the program's name) give. Writes its
// messages to `out` and `err` and returns the exit status: 0 done, 1 failed, 2 misused.
int run(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err);

} // namespace AdminCommands
