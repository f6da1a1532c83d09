/*
 * Checks the file helpers of the program: cutting paths and names apart, and reading the data of
 * the running program, file versions and shell folders. The two splitting tests are data driven:
 * each _data slot fills a table, and its partner runs once per row, comparing the output arguments
 * with the named columns. Qt Test runs the slots in the order they are declared, and fileVersion
 * relies on it, because it reads the App record that appInfo has filled.
 */
#include "Errors.h"
#include "ostrix_config.h"
#include "u_QvFileLib.h"

#include <QCoreApplication>
#include <QTest>

class TestQvFileLib : public QObject {
  Q_OBJECT
private slots:
  void splitPath_data();
  void splitPath();
  void splitExt_data();
  void splitExt();
  void appInfo();
  void fileVersion();
  void shellFolders();
};

void TestQvFileLib::splitPath_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("dir");
  QTest::addColumn<QString>("name");
  QTest::newRow("full") << "/opt/programs/ostrix"
                        << "/opt/programs"
                        << "ostrix";
  QTest::newRow("name only") << "ostrix"
                             << ""
                             << "ostrix";
  QTest::newRow("trailing separator") << "/opt/programs/"
                                      << "/opt/programs"
                                      << "";
}

void TestQvFileLib::splitPath() {
  QFETCH(QString, path);
  QString dir, name;
  // Both results come back through the last two arguments, and the separator between them belongs
  // to neither.
  SplitPath(path, dir, name);
  QTEST(dir, "dir");
  QTEST(name, "name");
}

void TestQvFileLib::splitExt_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("ext");
  QTest::newRow("one dot") << "Ostrix.exe"
                           << "Ostrix"
                           << "exe";
  QTest::newRow("two dots") << "a.b.exe"
                            << "a.b"
                            << "exe";
  // Without a dot the whole text counts as the extension and the name stays empty, the reverse of
  // what one might expect.
  QTest::newRow("no dot") << "ostrix"
                          << ""
                          << "ostrix";
  QTest::newRow("trailing dot") << "ostrix."
                                << "ostrix"
                                << "";
}

void TestQvFileLib::splitExt() {
  QFETCH(QString, file);
  QString name, ext;
  SplitExt(file, name, ext);
  QTEST(name, "name");
  QTEST(ext, "ext");
}

void TestQvFileLib::appInfo() {
  InitAppInfo();
  // The program file has no extension: the whole name stays the name.
  QCOMPARE(App.FileName, QStringLiteral("tst_QvFileLib"));
  QCOMPARE(App.FilePrefix, QString());
  QCOMPARE(App.FilePath, QCoreApplication::applicationDirPath());
  QCOMPARE(App.Version, QStringLiteral(OSTRIX_VERSION_STRING));
}

void TestQvFileLib::fileVersion() {
  QCOMPARE(GetFileVersionString(QCoreApplication::applicationFilePath()),
           QStringLiteral(OSTRIX_VERSION_STRING));
  // Three dots mean four parts, as in 3.0.0.50. App.Version is filled by InitAppInfo in appInfo,
  // so this line depends on that slot having run.
  QCOMPARE(App.Version.count(QLatin1Char('.')), 3);
  // A file without a version and a file that does not exist both give an empty string, not an
  // exception.
  QCOMPARE(GetFileVersionString(QStringLiteral("/bin/sh")), QString());
  QCOMPARE(GetFileVersionString(QStringLiteral("/no/such/file")), QString());
}

void TestQvFileLib::shellFolders() {
  // Must be set before the call below. It stays set for the rest of the process, so a slot added
  // after this one would see it too.
  qputenv("XDG_CONFIG_HOME", "/tmp/ostrix-test-config");
  QCOMPARE(GetShellFolder(QStringLiteral("AppData")), QStringLiteral("/tmp/ostrix-test-config"));
  QVERIFY(!GetShellFolder(QStringLiteral("Personal")).isEmpty());
  QCOMPARE(GetShellFolder(QStringLiteral("Startup")), QString());
}

QTEST_GUILESS_MAIN(TestQvFileLib)
#include "tst_QvFileLib.moc"
