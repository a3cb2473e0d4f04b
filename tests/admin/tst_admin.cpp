#include "admin/AdminCommands.h"
#include "database/Database.h"
#include "session/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

namespace {

struct Outcome {
    int status;
    QString out;
    QString err;
};

Outcome admin(const QStringList& arguments, QString input = {})
{
    Outcome outcome;
    QTextStream in(&input);
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    outcome.status = AdminCommands::run(arguments, in, out, err);
    return outcome;
}

} // namespace

// The administration tool: database creation and the two settings.
class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QFile::remove(Settings::filePath()); }
    void initCreatesOnceAndRefusesAgain();
    void operatorPasswordIsStoredAsHash();
    void badUsage_data();
    void badUsage();
};

void TestAdmin::initCreatesOnceAndRefusesAgain()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("agency");
    const Outcome created = admin({"init", target});
    QCOMPARE(created.status, 0);
    QVERIFY(QFileInfo::exists(Database::filePath(target)));
    Database::open(target); // every table is there
    Database::close();

    const qint64 size = QFileInfo(Database::filePath(target)).size();
    const Outcome again = admin({"init", target});
    QCOMPARE(again.status, 1);
    QVERIFY(again.err.contains("already exists"));
    QCOMPARE(QFileInfo(Database::filePath(target)).size(), size);
}

void TestAdmin::operatorPasswordIsStoredAsHash()
{
    const Outcome set = admin({"set-operator-password"}, "Sesame 42\n");
    QCOMPARE(set.status, 0);
    QVERIFY(Settings::isOperatorPassword("Sesame 42"));
    QVERIFY(!Settings::isOperatorPassword("sesame 42"));
    QFile file(Settings::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(!stored.contains("Sesame"));
    QVERIFY(stored.contains("argon2id"));

    QCOMPARE(admin({"set-operator-password"}, "\n").status, 1);
    QVERIFY(Settings::isOperatorPassword("Sesame 42")); // an empty entry changes nothing

    QTemporaryDir dir;
    QCOMPARE(admin({"set-database-dir", dir.path()}).status, 0);
    QCOMPARE(Settings::databaseDir(), QDir(dir.path()).absolutePath());
}

void TestAdmin::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("init without directory") << QStringList{"init"};
    QTest::newRow("password as argument") << QStringList{"set-operator-password", "secret"};
}

void TestAdmin::badUsage()
{
    QFETCH(QStringList, arguments);
    const Outcome outcome = admin(arguments);
    QCOMPARE(outcome.status, 2);
    QVERIFY(!outcome.err.isEmpty());
    QVERIFY(!Settings::hasOperatorPassword());
}

KARVEL_TEST_MAIN(TestAdmin)
#include "tst_admin.moc"
