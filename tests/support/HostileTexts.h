#pragma once

#include <QTest>

// The rows of a _data() table (column "text") of texts that a file for spreadsheets must
// keep as they are: separators, quotes, line ends, and texts that look like formulas.
inline void addHostileTextRows()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << "say \"hi\" and \"\"bye\"\"";
    QTest::newRow("commas") << "Tehran, Iran,";
    QTest::newRow("line breaks") << "one\r\ntwo\nthree\rfour";
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\",\"click\")";
    QTest::newRow("plus") << "+98 21 555";
    QTest::newRow("at") << "@SUM(A1:A9)";
    QTest::newRow("minus") << "-2+3";
    QTest::newRow("separator and quote") << "a; b\",\"c";
    QTest::newRow("non-ASCII") << "Zoë Ünal, 東京";
    QTest::newRow("blanks") << "  padded  ";
}
