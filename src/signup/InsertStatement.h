#pragma once

#include "database/Statement.h"

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

// The insert of one row: the columns in the given order, every value bound.
Statement insertStatement(const QString& table, const std::vector<std::pair<QString, QVariant>>& row);
