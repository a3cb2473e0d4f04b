#pragma once

#include <QVariant>

// How an exported cell is written: a number as a number, a flag as a flag, anything
// else as text. One rule for every file format, so the formats never disagree.
inline bool isNumberCell(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

inline bool isFlagCell(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool;
}
