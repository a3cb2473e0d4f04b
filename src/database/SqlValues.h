#pragma once

#include <QString>
#include <QVariant>

// Value rules with which entries and flags become statement values.

// Null when the text is empty or exactly "-", else the text itself.
QVariant SqlValue(const QString& text);

// The flag as a bound boolean (the words "True"/"False" only appear in captions).
QVariant SqlBool(bool flag);

// The word for a flag: "True" or "False".
QString SqlBoolWord(bool flag);
