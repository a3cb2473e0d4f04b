#pragma once

#include <QStringList>
#include <QTextStream>

// The administration tool's commands, separate from its console so tests can run them.
// Each returns the process exit status and writes its messages to `out` and `err`.
namespace AdminCommands {

int run(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err);

QString usage();

} // namespace AdminCommands
