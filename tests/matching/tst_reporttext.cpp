/*
 * Checks the rules behind a shown report on plain values, with no database or window.
 * nameReportParties fills the names in a ShownReport from its sender and the reader, and
 * composeReport then turns that report into a text and two flags, whether the reader decides and
 * whether contacts are unlocked. reportDate stands apart and formats a date for a given locale.
 */
#include "matching/logic/ReportDispatch.h"
#include "matching/logic/ReportText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>

// The widget-free side of the report reader: whose names a report shows, what
// the reader may do with it, and the date text written into new reports.
class TestReportText : public QObject
{
    Q_OBJECT

private slots:
    void partiesAreNamedBySenderAndReader_data();
    void partiesAreNamedBySenderAndReader();
    void onlyTheOperatorDecides_data();
    void onlyTheOperatorDecides();
    void reportDateUsesDashes_data();
    void reportDateUsesDashes();
};

// The partner is the party that is neither sender nor addressee, so it is filled only for reports
// from the operator. For example, a report from SysAdmin read by Employee goes to Ann Lee and has
// Acme as partner. In the other rows both parties are already named and the partner is empty.
void TestReportText::partiesAreNamedBySenderAndReader_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<QString>("partnerName");

    QTest::newRow("operator to job seeker") << "SysAdmin"
                                            << "Employee"
                                            << "System Operator"
                                            << "Ann Lee"
                                            << "Acme";
    QTest::newRow("operator to employer") << "SysAdmin"
                                          << "Employer"
                                          << "System Operator"
                                          << "Acme"
                                          << "Ann Lee";
    // Every reader but a job seeker takes the employer's row.
    QTest::newRow("operator to operator") << "SysAdmin"
                                          << "SysAdmin"
                                          << "System Operator"
                                          << "Acme"
                                          << "Ann Lee";
    // With an employer as sender the names follow from the sender alone: from Acme to Ann Lee.
    QTest::newRow("employer, any reader") << "Employer"
                                          << "SysAdmin"
                                          << "Acme"
                                          << "Ann Lee"
                                          << "";
    QTest::newRow("job seeker, any reader") << "Employee"
                                            << "Employer"
                                            << "Ann Lee"
                                            << "Acme"
                                            << "";
    // Comparisons are exact: anything else reads as a job seeker's report.
    QTest::newRow("unknown sender") << "employer"
                                    << "Employee"
                                    << "Ann Lee"
                                    << "Acme"
                                    << "";
}

void TestReportText::partiesAreNamedBySenderAndReader()
{
    QFETCH(QString, from);
    QFETCH(QString, reader);
    ShownReport report;
    report.From = from;
    // Planted so that the rows expecting an empty partner prove that the old value is cleared, not
    // just left unset.
    report.PartnerName = "stale";
    // The job seeker's name comes before the employer's. Both are plain strings, so swapping them
    // would still compile.
    nameReportParties(report, reader, "Ann Lee", "Acme");
    QTEST(report.FromName, "fromName");
    QTEST(report.ToName, "toName");
    QTEST(report.PartnerName, "partnerName");
}

// Deciding depends on the reader alone. Unlocking needs three things at once: a reader other than
// the operator, SysAdmin as sender and Accept set. Each locked row breaks one of these.
void TestReportText::onlyTheOperatorDecides_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("decides");
    QTest::addColumn<bool>("unlocked");

    // Even an acceptance never unlocks anything for the operator.
    QTest::newRow("operator") << "SysAdmin"
                              << "SysAdmin" << true << true << false;
    QTest::newRow("job seeker, acceptance") << "Employee"
                                            << "SysAdmin" << true << false << true;
    QTest::newRow("job seeker, rejection") << "Employee"
                                           << "SysAdmin" << false << false << false;
    // A request notice never unlocks, whatever its Accept column says.
    QTest::newRow("job seeker, notice") << "Employee"
                                        << "Employer" << true << false << false;
    QTest::newRow("employer, acceptance") << "Employer"
                                          << "SysAdmin" << true << false << true;
    QTest::newRow("employer, notice") << "Employer"
                                      << "Employee" << true << false << false;
}

void TestReportText::onlyTheOperatorDecides()
{
    QFETCH(QString, reader);
    QFETCH(QString, from);
    QFETCH(bool, accept);
    ShownReport report;
    report.From = from;
    report.Accept = accept;
    // The names are filled in first because the composed text is built from them.
    nameReportParties(report, reader, "Ann Lee", "Acme");
    const ReportPresentation shown = composeReport(report, reader);
    // Only the presence of a text matters here; the exact wording is compared in the tests of the
    // report window.
    QVERIFY(!shown.text.isEmpty());
    QTEST(shown.decides, "decides");
    QTEST(shown.contactsUnlocked, "unlocked");
}

// The day has one digit and differs from the month, so both the field order and the padding show
// in the result: en_US gives 5 for the day, de_DE gives 05. Years keep the locale's width too, two
// digits for de_DE and four for fr_FR.
void TestReportText::reportDateUsesDashes_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    // 5 December 2026, in each locale's own field order and widths.
    QTest::newRow("slashes, month first") << "en_US"
                                          << "12-5-26";
    QTest::newRow("dots") << "de_DE"
                          << "05-12-26";
    QTest::newRow("slashes, day first") << "fr_FR"
                                        << "05-12-2026";
    QTest::newRow("dashes already") << "sv_SE"
                                    << "2026-12-05";
    // A dot followed by a blank must become one dash, not two, and the dot at the end must leave
    // no dash behind.
    QTest::newRow("dot and blank, trailing dot") << "hu_HU"
                                                 << "2026-12-05";
    // Literal text that the locale's format puts after the year must vanish along with its
    // punctuation.
    QTest::newRow("quoted literal") << "bg_BG"
                                    << "5-12-26";
}

void TestReportText::reportDateUsesDashes()
{
    QFETCH(QString, locale);
    // The locale is passed explicitly, so the result does not depend on the settings of the
    // machine running the test.
    QTEST(reportDate(QDate(2026, 12, 5), QLocale(locale)), "expected");
}

KARVEL_TEST_MAIN(TestReportText)
#include "tst_reporttext.moc"
