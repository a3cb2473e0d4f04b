/*
 * Turns entry texts and flags into values to bind; an empty entry becomes a null string.
 */
#include "SqlValues.h"

QVariant SqlValue(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("-"))
        return QVariant(QMetaType::fromType<QString>());
    return text;
}

QVariant SqlBool(bool flag)
{
    return QVariant(flag);
}

QString SqlBoolWord(bool flag)
{
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}
