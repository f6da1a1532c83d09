// The options file: its keys, defaults, legacy keys, version gate and layout keys, read and
// written in a temporary configuration folder.
#include "Clock.h"
#include "Errors.h"
#include "LogCapture.h"
#include "MessageBox.h"
#include "TestFiles.h"
#include "ostrix_config.h"
#include "u_AppStorage.h"
#include "u_DMShared.h"
#include "u_Log.h"
#include "u_Options.h"
#include "u_QvFileLib.h"
#include "u_StringRoutines.h"
#include "u_frmMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <memory>
#include <pugixml.hpp>

// Loads and saves TMainOptions through real XML files and checks what reaches the disk. The set-up
// redirects the configuration folder, fixes the clock and answers message boxes, and then a fresh
// TDMShared supplies the storage for each test. A typical test puts a body in the file behind the
// storage's back, runs LoadOptions and SaveOptions, and reads the result with ReadKey, which opens
// the file anew. Error boxes gather in FErrors, so a test can tell a reported failure from a quiet
// one. Slots ending in _data supply the rows for the slot they are named after.
Q_DECLARE_METATYPE(TQvFieldPeriodType)

namespace {

// Whole seconds matter: the file stores LastRun as "15.03.2024 10:20:30", so a time with
// milliseconds would not compare equal after being read back.
const QDateTime TestNow(QDate(2024, 3, 15), QTime(10, 20, 30));

// Every key a save writes, in the order it writes them.
const QStringList WrittenKeys{"MinVersion",
                              "GeneratorVersion",
                              "CheckUpdate\\AutoCheckEnabled",
                              "CheckUpdate\\AutoCheckInterval",
                              "CheckUpdate\\MinType",
                              "CheckUpdate\\ConfirmRun",
                              "CheckUpdate\\ShowErrors",
                              "CheckUpdate\\LastRun",
                              "DefaultValues\\RemindTimeRelativeNumber",
                              "DefaultValues\\RemindTimeRelativeType",
                              "CheckFileChange\\Interval",
                              "CheckFileChange\\ConfirmReload",
                              "CheckFileChange\\ShowErrors",
                              "CheckFileChange\\Enabled",
                              "StartUp\\CheckFilterLeft",
                              "StartUp\\CheckFilterTime",
                              "StartUp\\OpenProjectFileName",
                              "StartUp\\OpenProjectEnabled",
                              "StartUp\\WindowState",
                              "Sounds\\Enabled",
                              "Sounds\\FileName",
                              "Behaviour\\CheckAddedFiles",
                              "Behaviour\\CheckAddedCathegories",
                              "Behaviour\\ShowCountInAppTitle",
                              "Behaviour\\RemoveFromTaskBarOnMinimize",
                              "Behaviour\\ShowSysTrayIcon",
                              "Behaviour\\ShowFieldDetailsOnTaskBar",
                              "Behaviour\\ShowFieldDetailsOnTheTop",
                              "SystemIntegration\\RegisterProjectFile",
                              "SystemIntegration\\CheckFileRegistrationOnStartUp",
                              "Placement\\MainForm\\MenuPanel\\Width",
                              "Placement\\MainForm\\DB\\Visible",
                              "Placement\\MainForm\\Cathegory\\Visible",
                              "Placement\\MainForm\\FilterPanel\\Visible",
                              "Placement\\MainForm\\FieldDetails\\Visible",
                              "Placement\\MainForm\\FieldDetails\\Height",
                              "Placement\\MainForm\\Left",
                              "Placement\\MainForm\\Top",
                              "Placement\\MainForm\\Height",
                              "Placement\\MainForm\\Width",
                              "Confirmation\\Program\\Exit",
                              "Confirmation\\DB\\Delete",
                              "Confirmation\\Field\\Done",
                              "Confirmation\\Field\\Delete",
                              "Confirmation\\Field\\ExpiredDate"};

// The fields behind the legacy pairs, by number, for the data tables.
bool TMainOptions::*const LegacyFields[] = {
    &TMainOptions::optAutoCheckUpdateConfirmRun, &TMainOptions::optAutoCheckUpdateShowErrors,
    &TMainOptions::optCheckFileChangeConfirmReload, &TMainOptions::optCheckFileChangeShowErrors};

} // namespace

// Qt Test runs init and cleanup around each data row as well as each plain test, so a row does not
// see the options file or the TDMShared of the row before. Files under other names in FConfig,
// such as a ".bak" copy, do outlast a row, and the tests that look at them remove them by
// themselves.
class tst_Options : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void fileLivesInTheUserConfigFolder();
  void runningVersionIsNeverEmpty();
  void noFileGivesDefaultsAndFirstSaveWritesEveryKey();
  void newerMinVersionIsNeverReadNorWritten();
  void legacyPairs_data();
  void legacyPairs();
  void oldLayoutIsDroppedOnce();
  void booleanWords_data();
  void booleanWords();
  void windowStateWords_data();
  void windowStateWords();
  void periodWords_data();
  void periodWords();
  void maximisedSaveKeepsStoredBounds();
  void placementDefaultsAreTheWindowsOwn();
  void loadDuringSaveDoesNothing();
  void failedWriteKeepsOldFileAndClearsFlag();
  void noFileNameReadsDefaultsAndWritesNothing();
  void storagePaths();
  void valueIsTheElementsWholeText_data();
  void valueIsTheElementsWholeText();
  void splitMinVersionOpensAgain();
  void fuzzSeedsReadBackAsSaved_data();
  void fuzzSeedsReadBackAsSaved();
  void malformedFileReadsAsEmpty_data();
  void malformedFileReadsAsEmpty();
  void unusableFileIsKeptOnce_data();
  void unusableFileIsKeptOnce();
  void oversizedFileIsUnusable_data();
  void oversizedFileIsUnusable();
  void fileCheckInterval_data();
  void fileCheckInterval();
  void saveSchedulerCoalesces();
  void unwritableFileAtTheWindowsEndIsNoCrash();

private:
  void WriteFile(const QString &ABody);
  QString ReadKey(const QString &APath) const;
  bool KeyExists(const QString &APath) const;
  QByteArray FileBytes() const;

  // One folder for the whole run, deleted with the test object. It has to outlive the TDMShared
  // objects, whose options files lie inside it.
  QTemporaryDir FConfig;
  // Owned here and replaced for each test or row; a pointer taken from AppOptions() is valid until
  // cleanup.
  std::unique_ptr<TDMShared> FDM;
  // Texts of the error boxes shown since the last init, in the order shown; boxes with other icons
  // leave no trace here.
  QStringList FErrors;
};

// The environment must be changed before the first TDMShared is built, or the options path would
// lead to the real configuration of whoever runs the tests.
void tst_Options::initTestCase() {
  QVERIFY(FConfig.isValid());
  qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
  InitAppInfo();
  Platform::SetClock([] { return TestNow; });
  Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &R) {
    if (R.Icon == Platform::TMsgIcon::Error)
      FErrors.append(R.Text);
    // Answering at once keeps a test from waiting on a dialog that nobody will close.
    return Platform::TMsgResult::OK;
  });
}

// TDMShared comes first because its storage knows the file name; removing the file then makes the
// test start like a first run. QFile::remove does not delete a folder, so a test that puts a
// folder under this name has to take it away itself.
void tst_Options::init() {
  FErrors.clear();
  FDM = std::make_unique<TDMShared>();
  QFile::remove(FDM->AppOptions()->FileName());
}

void tst_Options::cleanup() {
  FDM.reset();
}

// Wraps the body in the XML declaration and the Configuration root, so tests give just the inner
// elements. The storage is not told of the change: LoadOptions picks it up, and a test that uses
// the storage directly must call Reload first.
void tst_Options::WriteFile(const QString &ABody) {
  WriteAll(FDM->AppOptions()->FileName(),
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>" + ABody.toUtf8() +
               "</Configuration>\n");
}

// For checks that a file was left alone, where comparing keys would miss a rewrite with the same
// values.
QByteArray tst_Options::FileBytes() const {
  return ReadAll(FDM->AppOptions()->FileName());
}

// Reads the file from disk with a storage of its own, so nothing of the tested one leaks in.
QString tst_Options::ReadKey(const QString &APath) const {
  TAppXMLFileStorage storage;
  storage.SetFileName(FDM->AppOptions()->FileName());
  storage.Reload();
  // An absent key gives the marker, while an element that is present but empty gives an empty
  // text, so the two can be told apart.
  return storage.ReadString(APath, QStringLiteral("<missing>"));
}

// Holds as long as no test stores the marker text itself as a value.
bool tst_Options::KeyExists(const QString &APath) const {
  return ReadKey(APath) != QStringLiteral("<missing>");
}

void tst_Options::fileLivesInTheUserConfigFolder() {
  const QString expected = FConfig.path() + "/Velkoran/Quorvan Kolibrant/tst_Options.Options.xml";
  QCOMPARE(TDMShared::OptionsFileName(), expected);
  QCOMPARE(FDM->AppOptions()->FileName(), expected);

  const QString saved = App.FileName;
  // OptionsFileName takes App.FileName at the moment of the call, so the new name shows at once.
  // The dot is part of the name and not cut off as a suffix: "jiny.program" becomes
  // "jiny.program.Options.xml".
  App.FileName = QStringLiteral("jiny.program");
  QCOMPARE(TDMShared::OptionsFileName(),
           FConfig.path() + "/Velkoran/Quorvan Kolibrant/jiny.program.Options.xml");
  // App is global, and later tests derive their options path from it.
  App.FileName = saved;
}

void tst_Options::runningVersionIsNeverEmpty() {
  const QString version = GetFileVersionString(AppExeName());
  QVERIFY(!version.isEmpty());
  QCOMPARE(version.split('.').size(), 4);
  QCOMPARE(version, QStringLiteral(OSTRIX_VERSION_STRING));
  // So the gate never refuses a file this program wrote.
  QVERIFY(CompareWithAppVersion(version) >= 0);
  // "3.0" is the MinVersion that a save writes. It has two parts against the four of the running
  // version, and the comparison must still find the program new enough.
  QVERIFY(CompareWithAppVersion(QStringLiteral("3.0")) >= 0);
}

// A missing file is a successful load that fills in the defaults, which is what later permits the
// first save.
void tst_Options::noFileGivesDefaultsAndFirstSaveWritesEveryKey() {
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  QVERIFY(o.FOptionsLoaded);
  QVERIFY(FErrors.isEmpty());
  QCOMPARE(o.optAutoCheckUpdate, true);
  QCOMPARE(o.optAutoCheckUpdateInterval, 60);
  QCOMPARE(o.optAutoCheckUpdateMinType, 600);
  QCOMPARE(o.optAutoCheckUpdateConfirmRun, false);
  QCOMPARE(o.optAutoCheckUpdateShowErrors, false);
  // The default is the current time and not an empty date, so on a first run the automatic check
  // is not due until the interval has passed.
  QCOMPARE(o.optAutoCheckUpdateLastRun, DateTime::FromQDateTime(TestNow));
  QCOMPARE(o.optRemindTimeRelativeNumber, 30);
  QCOMPARE(o.optRemindTimeRelativeType, qvfptMinutes);
  QCOMPARE(o.optCheckFileChangeInterval, 60);
  QCOMPARE(o.optCheckFileChangeConfirmReload, true);
  QCOMPARE(o.optCheckFileChangeShowErrors, true);
  QCOMPARE(o.optCheckFileChange, true);
  QCOMPARE(o.optCheckFilterLeftOnStartUp, false);
  QCOMPARE(o.optCheckFilterTimeActiveOnStartUp, true);
  QCOMPARE(o.optOpenProjectOnStartUpFileName, QString());
  QCOMPARE(o.optOpenProjectOnStartUp, false);
  QCOMPARE(o.optStartUpWindowState, int(wsNormal));
  QCOMPARE(o.optPlaySound, false);
  QCOMPARE(o.optCheckAddedFiles, true);
  QCOMPARE(o.optCheckAddedCathegories, true);
  QCOMPARE(o.optShowCountInAppTitle, true);
  QCOMPARE(o.optRemoveFromTaskBarOnMinimize, false);
  QCOMPARE(o.optShowSysTrayIcon, true);
  QCOMPARE(o.optShowFieldDetailsOnTaskBar, true);
  QCOMPARE(o.optShowFieldDetailsOnTheTop, false);
  QCOMPARE(o.optRegisterProjectFile, true);
  QCOMPARE(o.optCheckFileRegistrationOnStartUp, true);
  QCOMPARE(o.optConfirmProgramExit, false);
  QCOMPARE(o.optConfirmDBDelete, true);
  QCOMPARE(o.optConfirmFieldDone, true);
  QCOMPARE(o.optConfirmFieldDelete, true);
  QCOMPARE(o.optConfirmFieldExpiredDate, true);
  QCOMPARE(o.optDebugActive, false);
  QCOMPARE(o.optLogActive, false);
  // Loading alone must leave no file behind; the first save creates it.
  QVERIFY(!QFile::exists(FDM->AppOptions()->FileName()));

  o.optLogActive = true; // never written, whatever the field holds
  SaveOptions(FDM->AppOptions(), o);
  // The flag has to be down again after the save, since LoadOptions refuses to work while it is
  // up.
  QVERIFY(!o.FSavingOptions);
  for (const QString &key : WrittenKeys)
    QVERIFY2(KeyExists(key), qPrintable(key));
  QVERIFY(!KeyExists(QStringLiteral("Debug")));
  QCOMPARE(ReadKey("MinVersion"), QStringLiteral("3.0"));
  QCOMPARE(ReadKey("GeneratorVersion"), QStringLiteral(OSTRIX_VERSION_STRING));
  QCOMPARE(ReadKey("CheckUpdate\\AutoCheckEnabled"), QStringLiteral("TRUE"));
  QCOMPARE(ReadKey("CheckUpdate\\ConfirmRun"), QStringLiteral("FALSE"));
  QCOMPARE(ReadKey("CheckUpdate\\LastRun"), QStringLiteral("15.03.2024 10:20:30"));
  QCOMPARE(ReadKey("DefaultValues\\RemindTimeRelativeType"), QStringLiteral("Minutes"));
  QCOMPARE(ReadKey("StartUp\\WindowState"), QStringLiteral("Normal"));
  QCOMPARE(ReadKey("Placement\\MainForm\\MenuPanel\\Width"), QStringLiteral("185"));

  // The keys stand in the file in the order they are written.
  pugi::xml_document doc;
  // Parsed directly with pugixml, because ReadKey finds a key wherever it stands and could not
  // show the order.
  QVERIFY(doc.load_file(FDM->AppOptions()->FileName().toUtf8().constData()));
  QStringList order;
  // The 45 written keys fall into 11 children of the root, and a group stands where its first key
  // was written: CheckUpdate is third because AutoCheckEnabled is the third key.
  for (pugi::xml_node group : doc.document_element().children())
    order.append(QString::fromUtf8(group.name()));
  QCOMPARE(order, QStringList({"MinVersion", "GeneratorVersion", "CheckUpdate", "DefaultValues",
                               "CheckFileChange", "StartUp", "Sounds", "Behaviour",
                               "SystemIntegration", "Placement", "Confirmation"}));

  // What was written reads back unchanged.
  TMainOptions again;
  QVERIFY(LoadOptions(FDM->AppOptions(), again));
  QCOMPARE(again.optAutoCheckUpdateLastRun, o.optAutoCheckUpdateLastRun);
  QCOMPARE(again.optConfirmDBDelete, true);
  // The field was true when saved, but its key is not among those written, so the new load falls
  // back to the default.
  QCOMPARE(again.optLogActive, false);
}

// A file whose MinVersion is above the running version belongs to a newer program. Loading it
// reports an error and returns false, and a later save must not touch it, or the newer program's
// settings would be lost.
void tst_Options::newerMinVersionIsNeverReadNorWritten() {
  WriteFile("<MinVersion>99.0</MinVersion><CheckUpdate><AutoCheckEnabled>TRUE</AutoCheckEnabled>"
            "</CheckUpdate>");
  const QByteArray before = FileBytes();
  TMainOptions o;
  QVERIFY(!LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(FErrors, QStringList{"Soubor s nastavením vyžaduje novější verzi programu (99.0 a "
                                "výše). Nastavení nebylo ze souboru načteno."});
  QVERIFY(!o.FOptionsLoaded);
  // After a refused load the fields keep their constructed values, not the load defaults: false
  // here, where a missing file would give true.
  QCOMPARE(o.optAutoCheckUpdate, false);
  QCOMPARE(o.optShowSysTrayIcon, false);
  QCOMPARE(o.optCheckFileChangeInterval, 0);
  // The interval of 0 seconds turns into a timer interval of 0, so file checking stays off after a
  // refused load.
  QCOMPARE(CheckFileChangeTimerInterval(o), 0);

  o.Placement.MenuPanelWidth = 300;
  SaveOptions(FDM->AppOptions(), o);
  // The delayed path is tried as well as the direct call. The scheduler does run its callback
  // after 1 ms, yet the file keeps its bytes because SaveOptions itself declines.
  TOptionsSaveScheduler scheduler([&] { SaveOptions(FDM->AppOptions(), o); }, nullptr, 1);
  scheduler.RequestSave();
  QTRY_VERIFY(!scheduler.SavePending());
  QCOMPARE(FileBytes(), before);
}

void tst_Options::legacyPairs_data() {
  QTest::addColumn<QString>("body");
  // Index into LegacyFields, from 0 to 3.
  QTest::addColumn<int>("field");
  QTest::addColumn<bool>("expected");
  QTest::addColumn<QString>("successor");

  // The old and new keys have opposite meanings: RunWithoutConfirmation TRUE means that ConfirmRun
  // is false. The value is therefore turned over when it comes from the old key.
  QTest::newRow("legacy only, inverted")
      << "<CheckUpdate><RunWithoutConfirmation>TRUE</RunWithoutConfirmation></CheckUpdate>" << 0
      << false << "CheckUpdate\\ConfirmRun";
  QTest::newRow("legacy false gives true")
      << "<CheckUpdate><DoNotShowErrors>FALSE</DoNotShowErrors></CheckUpdate>" << 1 << true
      << "CheckUpdate\\ShowErrors";
  // With both keys present the new one is taken as it stands. AutoReload TRUE alone would give
  // false here, so the expected true can come just from ConfirmReload.
  QTest::newRow("successor wins")
      << "<CheckFileChange><AutoReload>TRUE</AutoReload><ConfirmReload>TRUE</ConfirmReload>"
         "</CheckFileChange>"
      << 2 << true << "CheckFileChange\\ConfirmReload";
  QTest::newRow("successor wins, false")
      << "<CheckFileChange><IgnoreErrors>FALSE</IgnoreErrors><ShowErrors>FALSE</ShowErrors>"
         "</CheckFileChange>"
      << 3 << false << "CheckFileChange\\ShowErrors";
  // Minimalize belongs to no pair, so ConfirmReload gets its default; the key itself is still
  // dropped by the save.
  QTest::newRow("neither: default") << "<StartUp><Minimalize>TRUE</Minimalize></StartUp>" << 2
                                    << true << "CheckFileChange\\ConfirmReload";
}

void tst_Options::legacyPairs() {
  QFETCH(QString, body);
  QFETCH(int, field);
  QFETCH(bool, expected);
  QFETCH(QString, successor);
  WriteFile(body);
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  // Reads the field through its pointer to member: with field 2 this is
  // o.optCheckFileChangeConfirmReload.
  QCOMPARE(o.*LegacyFields[field], expected);

  SaveOptions(FDM->AppOptions(), o);
  QCOMPARE(ReadKey(successor), expected ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  // The save removes all the old keys, not just the one in this row, so the next load finds the
  // value under its new name.
  for (const char *legacy :
       {"CheckUpdate\\RunWithoutConfirmation", "CheckUpdate\\DoNotShowErrors",
        "CheckFileChange\\AutoReload", "CheckFileChange\\IgnoreErrors", "StartUp\\Minimalize"})
    QVERIFY2(!KeyExists(QString::fromLatin1(legacy)), legacy);
}

void tst_Options::oldLayoutIsDroppedOnce() {
  // This generator version marks the old layout. The first save then clears the keys that the
  // program does not write, Foreign and Debug among them.
  WriteFile("<GeneratorVersion>3.0.0.50</GeneratorVersion><Foreign><Key>x</Key></Foreign>"
            "<Debug><LogActive>TRUE</LogActive></Debug>");
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  // The Debug group is still honoured by the load that comes before the clearing.
  QCOMPARE(o.optLogActive, true);
  SaveOptions(FDM->AppOptions(), o);
  QVERIFY(!KeyExists("Foreign"));
  QVERIFY(!KeyExists("Debug"));
  QCOMPARE(ReadKey("GeneratorVersion"), QStringLiteral(OSTRIX_VERSION_STRING));
  for (const QString &key : WrittenKeys)
    QVERIFY2(KeyExists(key), qPrintable(key));

  // A key added by hand now survives: the file is no longer of the old layout.
  FDM->AppOptions()->WriteString("Foreign\\Key", "y");
  // LoadOptions reads the file afresh, so a key that is to survive the load must be on disk first.
  FDM->AppOptions()->Flush();
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  SaveOptions(FDM->AppOptions(), o);
  QCOMPARE(ReadKey("Foreign\\Key"), QStringLiteral("y"));

  // Without a generator version the file counts as new.
  WriteFile("<Foreign><Key>z</Key></Foreign><Debug><DebugActive>yes</DebugActive></Debug>");
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(o.optDebugActive, true);
  SaveOptions(FDM->AppOptions(), o);
  QCOMPARE(ReadKey("Foreign\\Key"), QStringLiteral("z"));
  // The save leaves the Debug group as it was, so the word stays "yes" and is not turned into TRUE
  // as the written booleans are.
  QCOMPARE(ReadKey("Debug\\DebugActive"), QStringLiteral("yes"));
}

// Yes, y, true, no, n and false count in any mix of cases, and a save writes them back as TRUE or
// FALSE. Other texts give the key's default, which is true for Confirmation\DB\Delete, so the rows
// that expect false prove that the word was read.
void tst_Options::booleanWords_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<bool>("expected");
  QTest::addColumn<QString>("written");
  QTest::newRow("yes") << "yes" << true << "TRUE";
  QTest::newRow("Y") << "Y" << true << "TRUE";
  QTest::newRow("no") << "no" << false << "FALSE";
  QTest::newRow("n") << "n" << false << "FALSE";
  QTest::newRow("tRuE") << "tRuE" << true << "TRUE";
  QTest::newRow("False") << "False" << false << "FALSE";
  // "1" is not read as a number: the result is true because the default is, and "0" would not be a
  // way to switch the option off.
  QTest::newRow("not a word: default") << "1" << true << "TRUE";
  QTest::newRow("empty: default") << "" << true << "TRUE";
}

void tst_Options::booleanWords() {
  QFETCH(QString, word);
  QFETCH(bool, expected);
  QFETCH(QString, written);
  WriteFile("<Confirmation><DB><Delete>" + word + "</Delete></DB></Confirmation>");
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(o.optConfirmDBDelete, expected);
  SaveOptions(FDM->AppOptions(), o);
  QCOMPARE(ReadKey("Confirmation\\DB\\Delete"), written);
}

void tst_Options::windowStateWords_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<int>("expected");
  // Unlike the boolean words, these are case-sensitive. "minimized" is unknown and gives the
  // default 3, the normal state, not 1.
  QTest::newRow("lower-case minimized") << "minimized" << 3;
  QTest::newRow("Minimized") << "Minimized" << 1;
  QTest::newRow("Maximized") << "Maximized" << 2;
  QTest::newRow("NotSet") << "NotSet" << 0;
  QTest::newRow("unknown") << "Hidden" << 3;
}

void tst_Options::windowStateWords() {
  QFETCH(QString, word);
  QFETCH(int, expected);
  WriteFile("<StartUp><WindowState>" + word + "</WindowState></StartUp>");
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(o.optStartUpWindowState, expected);
  // The fallback -1 is no state, so a state whose word could not be read back would show up here
  // instead of passing as the default.
  QCOMPARE(StrToWindowState(WindowStateToStr(expected), -1), expected);
  // States run from 0 to 3; a number on either side of the range has an empty text.
  QCOMPARE(WindowStateToStr(4), QString());
  QCOMPARE(WindowStateToStr(-1), QString());
}

void tst_Options::periodWords_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<TQvFieldPeriodType>("expected");
  QTest::addColumn<QString>("written");
  // A missing key gives the default, minutes. A key that is present with an unknown word gives
  // qvfptNone instead, as the rows below show.
  QTest::newRow("missing") << "" << qvfptMinutes << "Minutes";
  QTest::newRow("Weeks") << "<DefaultValues><RemindTimeRelativeType>Weeks</RemindTimeRelativeType>"
                            "</DefaultValues>"
                         << qvfptWeeks << "Weeks";
  // Case counts here too, and the fallback is stored: after one load and save "weeks" has become
  // "None" in the file.
  QTest::newRow("lower case is no word")
      << "<DefaultValues><RemindTimeRelativeType>weeks</RemindTimeRelativeType></DefaultValues>"
      << qvfptNone << "None";
  QTest::newRow("Years") << "<DefaultValues><RemindTimeRelativeType>Years</RemindTimeRelativeType>"
                            "</DefaultValues>"
                         << qvfptYears << "Years";
  QTest::newRow("empty is no word")
      << "<DefaultValues><RemindTimeRelativeType></RemindTimeRelativeType></DefaultValues>"
      << qvfptNone << "None";
}

void tst_Options::periodWords() {
  QFETCH(QString, body);
  QFETCH(TQvFieldPeriodType, expected);
  QFETCH(QString, written);
  WriteFile(body);
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(o.optRemindTimeRelativeType, expected);
  SaveOptions(FDM->AppOptions(), o);
  QCOMPARE(ReadKey("DefaultValues\\RemindTimeRelativeType"), written);
}

// While the window is maximised its bounds are those of the screen. Saving them would lose the
// size the window should return to, so the stored bounds stay and just the panel values are
// written.
void tst_Options::maximisedSaveKeepsStoredBounds() {
  WriteFile("<Placement><MainForm><Left>10</Left><Top>20</Top><Height>300</Height>"
            "<Width>400</Width></MainForm></Placement>");
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(o.Placement.Left, 10);
  QCOMPARE(o.Placement.Width, 400);

  // The values follow the order in which the fields are declared, so reordering those fields
  // changes what this line means. The last one is Maximized, and the four before it are the bounds
  // that must not reach the file.
  o.Placement = {250, true, false, true, true, 90, 0, 0, 1080, 1920, true};
  SaveOptions(FDM->AppOptions(), o);
  QCOMPARE(ReadKey("Placement\\MainForm\\MenuPanel\\Width"), QStringLiteral("250"));
  QCOMPARE(ReadKey("Placement\\MainForm\\FieldDetails\\Height"), QStringLiteral("90"));
  // The bounds loaded at the beginning, 10, 20, 300 and 400, are still in the file after the
  // maximised save.
  QCOMPARE(ReadKey("Placement\\MainForm\\Left"), QStringLiteral("10"));
  QCOMPARE(ReadKey("Placement\\MainForm\\Top"), QStringLiteral("20"));
  QCOMPARE(ReadKey("Placement\\MainForm\\Height"), QStringLiteral("300"));
  QCOMPARE(ReadKey("Placement\\MainForm\\Width"), QStringLiteral("400"));

  // Once the window is no longer maximised, its current bounds are saved again.
  o.Placement.Maximized = false;
  o.Placement.Left = 5;
  o.Placement.Width = 640;
  SaveOptions(FDM->AppOptions(), o);
  QCOMPARE(ReadKey("Placement\\MainForm\\Left"), QStringLiteral("5"));
  QCOMPARE(ReadKey("Placement\\MainForm\\Width"), QStringLiteral("640"));
}

void tst_Options::placementDefaultsAreTheWindowsOwn() {
  WriteFile("<Placement><MainForm><DB><Visible>TRUE</Visible></DB></MainForm></Placement>");
  TMainOptions o;
  // The caller sets the layout before loading, and a placement key missing from the file leaves
  // that value alone. So Left stays 77, while DBVisible comes from the file.
  o.Placement.Left = 77;
  o.Placement.FieldDetailsHeight = 140;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(o.Placement.DBVisible, true);
  QCOMPARE(o.Placement.Left, 77);
  QCOMPARE(o.Placement.FieldDetailsHeight, 140);
  QCOMPARE(o.Placement.FilterPanelVisible, true);
}

void tst_Options::loadDuringSaveDoesNothing() {
  WriteFile("<Sounds><Enabled>TRUE</Enabled></Sounds>");
  TMainOptions o;
  // Stands for a load that arrives in the middle of a save. It must return false and change no
  // field, or the save could go on with half-replaced options.
  o.FSavingOptions = true;
  QVERIFY(!LoadOptions(FDM->AppOptions(), o));
  QCOMPARE(o.optPlaySound, false);
  QVERIFY(!o.FOptionsLoaded);
}

void tst_Options::failedWriteKeepsOldFileAndClearsFlag() {
  WriteFile("<Sounds><FileName>a.wav</FileName></Sounds>");
  const QByteArray before = FileBytes();
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  // A folder where the file should go cannot be replaced by a file.
  TAppXMLFileStorage blocked;
  const QString name = FConfig.path() + "/blocked/options.xml";
  QVERIFY(QDir().mkpath(name));
  blocked.SetFileName(name);
  // A folder in place of the file reads as an empty file, so the load succeeds and the save that
  // follows really tries to write.
  QVERIFY(LoadOptions(&blocked, o));
  // The failure goes through to the caller, who decides whether to show or log it.
  QVERIFY_THROWS_EXCEPTION(EFOpenError, SaveOptions(&blocked, o));
  // The flag must come down on the way out of an exception too; left up, it would make later loads
  // do nothing.
  QVERIFY(!o.FSavingOptions);
  QCOMPARE(FileBytes(), before);
}

void tst_Options::noFileNameReadsDefaultsAndWritesNothing() {
  TAppXMLFileStorage storage;
  TMainOptions o;
  // A storage without a file name, and no storage at all further down, both count as a first run:
  // the load gives defaults and the save returns without writing or throwing.
  QVERIFY(LoadOptions(&storage, o));
  QCOMPARE(o.optConfirmFieldDone, true);
  SaveOptions(&storage, o);
  QVERIFY(!o.FSavingOptions);
  TMainOptions none;
  QVERIFY(LoadOptions(nullptr, none));
  QCOMPARE(none.optShowSysTrayIcon, true);
  SaveOptions(nullptr, none);
}

void tst_Options::storagePaths() {
  TAppXMLFileStorage s;
  // Neither of the two folders exists yet; Flush has to create them.
  s.SetFileName(FConfig.path() + "/new/folders/opt.xml");
  // The root name at the start of a path is optional: "Configuration\GeneratorVersion" and
  // "GeneratorVersion" lead to the same element.
  s.WriteString("Configuration\\GeneratorVersion", "1.2");
  QCOMPARE(s.ReadString("GeneratorVersion", "x"), QStringLiteral("1.2"));
  s.WriteString("A\\B\\C", "deep");
  QCOMPARE(s.ReadString("Configuration\\A\\B\\C", "x"), QStringLiteral("deep"));
  // An XML name cannot hold a space, so the path part is stored with an underscore and is found
  // under that name.
  s.WriteString("Bad Name\\x", "v");
  QCOMPARE(s.ReadString("Bad_Name\\x", "-"), QStringLiteral("v"));
  s.WriteInteger("N", -42);
  QCOMPARE(s.ReadInteger("N", 0), -42);
  s.WriteString("N", "12abc");
  // The whole text must be a number. "12abc" gives the fallback 7, not the leading 12.
  QCOMPARE(s.ReadInteger("N", 7), 7);
  // Letters outside ASCII and the characters that XML reserves must survive the way to the file
  // and back.
  s.WriteString("Text", QStringLiteral("Žluťoučký <kůň> & \"spol\""));
  s.Flush();
  QVERIFY(QFile::exists(s.FileName()));

  TAppXMLFileStorage back;
  back.SetFileName(s.FileName());
  back.Reload();
  QCOMPARE(back.ReadString("Text", ""), QStringLiteral("Žluťoučký <kůň> & \"spol\""));
  // Removes B together with C below it, but leaves the parent A standing even though it is now
  // empty.
  back.DeleteSubTree("A\\B");
  QVERIFY(back.ValueStored("A"));
  QVERIFY(!back.ValueStored("A\\B\\C"));
  // Deleting the root empties it but keeps the element, so the document can still take new keys.
  back.DeleteSubTree("Configuration");
  QVERIFY(!back.ValueStored("GeneratorVersion"));
  QVERIFY(back.ValueStored("Configuration"));
}

// Comments and processing instructions split an element's text into runs, which the file
// shows joined once it is saved: a value is its element's whole text, and a value written
// replaces all of it.
void tst_Options::valueIsTheElementsWholeText_data() {
  QTest::addColumn<QString>("content");
  QTest::addColumn<QString>("value");
  // The two runs "1.0" and "9" join to "1.09"; the 9 inside the comment does not count.
  QTest::newRow("comment") << u"1.0<!-- 9 -->9"_qs << u"1.09"_qs;
  QTest::newRow("processing instruction") << u"a<?pi x?>b"_qs << u"ab"_qs;
  QTest::newRow("CDATA and text") << u"<![CDATA[<a>]]>b"_qs << u"<a>b"_qs;
  QTest::newRow("CDATA alone") << u"<![CDATA[a & b]]>"_qs << u"a & b"_qs;
  QTest::newRow("several runs") << u"a<!--1-->b<?p?>c<!--2-->"_qs << u"abc"_qs;
  QTest::newRow("comment only") << u"<!-- x -->"_qs << QString();
}

void tst_Options::valueIsTheElementsWholeText() {
  QFETCH(QString, content);
  QFETCH(QString, value);
  // Both elements get the same content: one is overwritten, and the other shows that a save does
  // not change a value nobody wrote.
  WriteFile(u"<Written>%1</Written><Kept>%1</Kept>"_qs.arg(content));
  TAppXMLFileStorage &storage = *FDM->AppOptions();
  storage.Reload();
  QCOMPARE(storage.ReadString(u"Kept"_qs, u"<missing>"_qs), value);
  // All runs of the old text have to go. If just the first were replaced, "1.0" followed by "9"
  // would turn into "3.09" instead of "3.0".
  storage.WriteString(u"Written"_qs, u"3.0"_qs);
  QCOMPARE(storage.ReadString(u"Written"_qs, u"<missing>"_qs), u"3.0"_qs);
  storage.Flush();
  QCOMPARE(ReadKey(u"Written"_qs), u"3.0"_qs);
  QCOMPARE(ReadKey(u"Kept"_qs), value);
}

// A version split by a comment is saved as the version the program writes, and the file opens
// again at the next start.
void tst_Options::splitMinVersionOpensAgain() {
  // The version reads as 1.09, which passes the gate, and the Sounds key later shows that the
  // second load took its values from the file and not from the defaults.
  WriteFile("<MinVersion>1.0<!-- 9 -->9</MinVersion><Sounds><Enabled>TRUE</Enabled></Sounds>");
  TMainOptions first;
  QVERIFY(LoadOptions(FDM->AppOptions(), first));
  SaveOptions(FDM->AppOptions(), first);
  QCOMPARE(ReadKey(u"MinVersion"_qs), u"3.0"_qs);
  TMainOptions next;
  QVERIFY(LoadOptions(FDM->AppOptions(), next));
  QVERIFY(next.optPlaySound);
  QVERIFY(FErrors.isEmpty());
}

// The options fuzz target's seeds hold what it checks: a file loaded and saved reads back as
// the same options, and a refused file is never written.
void tst_Options::fuzzSeedsReadBackAsSaved_data() {
  QTest::addColumn<QString>("seed");
  const QDir seeds(QStringLiteral(OSTRIX_FIXTURES "/fuzz/options"));
  // Each file in the folder becomes a row under its own name, so a new seed is tested without a
  // change here.
  for (const QString &name : seeds.entryList(QDir::Files))
    QTest::newRow(qPrintable(name)) << seeds.filePath(name);
}

void tst_Options::fuzzSeedsReadBackAsSaved() {
  QFETCH(QString, seed);
  const QByteArray input = ReadAll(seed);
  WriteAll(FDM->AppOptions()->FileName(), input);
  // Starts from fresh options each time, so the second round knows just what the first one put in
  // the file. Returns false when the load was refused, and then nothing is saved.
  const auto loadAndSave = [this] {
    TMainOptions o;
    if (!LoadOptions(FDM->AppOptions(), o))
      return false;
    SaveOptions(FDM->AppOptions(), o);
    return true;
  };
  if (!loadAndSave()) {
    QCOMPARE(FileBytes(), input);
    return;
  }
  const QByteArray first = FileBytes();
  QVERIFY(loadAndSave());
  // The first save may differ from the seed, as old keys go and words are normalised. From then on
  // loading and saving must reproduce the same bytes.
  QCOMPARE(FileBytes(), first);
}

void tst_Options::malformedFileReadsAsEmpty_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("folder");
  // The MinType of 200 is there to be ignored: the expected 600 shows that nothing is taken from
  // the part before the break.
  QTest::newRow("not closed") << QByteArray("<Configuration><CheckUpdate><MinType>200</MinType>")
                              << false;
  QTest::newRow("another root")
      << QByteArray("<Settings><CheckUpdate><MinType>200</MinType></CheckUpdate></Settings>")
      << false;
  QTest::newRow("empty file") << QByteArray() << false;
  QTest::newRow("a folder in its place") << QByteArray() << true;
}

void tst_Options::malformedFileReadsAsEmpty() {
  QFETCH(QByteArray, content);
  QFETCH(bool, folder);
  const QString name = FDM->AppOptions()->FileName();
  if (folder) {
    QVERIFY(QDir().mkpath(name));
  } else {
    WriteAll(name, content);
  }
  QStringList entries;
  SetLogSink([&](const QString &, const QString &, const QString &t) { entries.append(t); });
  TMainOptions o;
  const bool loaded = LoadOptions(FDM->AppOptions(), o);
  // The sink holds a reference to the local list, and a failing check returns from the test at
  // once, so the sink is taken off before the first check.
  SetLogSink({});
  // Also done before the checks, because the next init could not remove a folder and the tests
  // after it would find one in place of their file.
  if (folder)
    QVERIFY(QDir(name).removeRecursively());
  QVERIFY(loaded);
  QCOMPARE(o.optAutoCheckUpdateMinType, 600);
  QVERIFY(FErrors.isEmpty());
  // One log entry naming the file is all that happens; the user gets no error box for a file that
  // cannot be read.
  QCOMPARE(entries.size(), 1);
  QVERIFY2(entries.first().contains(name), qPrintable(entries.first()));
}

// The user's hand edits in a file the program could not read are kept beside it before the
// first save writes over it; later saves leave that copy alone.
void tst_Options::unusableFileIsKeptOnce_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("not closed") << QByteArray("<Configuration><CheckUpdate><MinType>200</MinType>");
  QTest::newRow("another root") << QByteArray("<Settings><Hand>edited</Hand></Settings>");
}

void tst_Options::unusableFileIsKeptOnce() {
  QFETCH(QByteArray, content);
  const QString name = FDM->AppOptions()->FileName();
  const QString kept = name + QStringLiteral(".bak");
  WriteAll(name, content);
  QStringList entries;
  SetLogSink([&](const QString &, const QString &, const QString &t) { entries.append(t); });
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  SaveOptions(FDM->AppOptions(), o);
  // The copy must hold the original bytes, as it is the one place where the hand edits survive the
  // save.
  QCOMPARE(ReadAll(kept), content);
  QVERIFY(entries.contains(QStringLiteral("Unusable options file kept as: ") + kept));
  QVERIFY(KeyExists(QStringLiteral("MinVersion")));

  // With the copy taken away, a second save that kept the file again would bring it back and be
  // noticed.
  QVERIFY(QFile::remove(kept));
  SaveOptions(FDM->AppOptions(), o);
  SetLogSink({});
  QVERIFY(!QFile::exists(kept));
}

// An options file is a few kilobytes: one beyond 4 MiB is taken as unusable without being read,
// however it begins, and is moved aside whole at the first save, a sparse terabyte too.
void tst_Options::oversizedFileIsUnusable_data() {
  QTest::addColumn<qint64>("size");
  // Tells which way the load went: 200 comes from the file, 600 is the default of a file taken as
  // unusable.
  QTest::addColumn<int>("minType");
  // The limit itself still belongs to the readable sizes: 4194304 bytes are read, 4194305 are not.
  QTest::newRow("4 MiB") << qint64(4 << 20) << 200;
  QTest::newRow("one byte more") << qint64((4 << 20) + 1) << 600;
  QTest::newRow("a terabyte") << (qint64(1) << 40) << 600;
}

void tst_Options::oversizedFileIsUnusable() {
  QFETCH(qint64, size);
  const QString name = FDM->AppOptions()->FileName();
  const QString kept = name + QStringLiteral(".bak");
  // init removes just the options file, so a copy left by an earlier test has to go here.
  QFile::remove(kept);
  // Blanks after the root fill the file up to its size, and zeros beyond a terabyte's start.
  const QByteArray head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Configuration><CheckUpdate><MinType>200</MinType></CheckUpdate></Configuration>";
  // Blanks after the root element are valid XML, so the rows up to a few megabytes differ in size
  // alone. For the terabyte just the head is handed over, and the rest of the size is left to
  // WriteSparse.
  const QByteArray content =
      size < (qint64(1) << 30) ? head + QByteArray(size - head.size(), ' ') : head;
  if (!WriteSparse(name, content, size))
    QSKIP("The file system takes no file this large");
  QStringList entries;
  SetLogSink([&](const QString &, const QString &, const QString &t) { entries.append(t); });
  // A peak can rise but not fall, so the difference taken after the save is the additional memory
  // that loading and saving needed.
  const qint64 peak = PeakResidentBytes();
  TMainOptions o;
  QVERIFY(LoadOptions(FDM->AppOptions(), o));
  SaveOptions(FDM->AppOptions(), o);
  SetLogSink({});
  // The allowance is 64 MiB; an attempt to hold the terabyte in memory, even in part, would go far
  // beyond it.
  QCOMPARE_LT(PeakResidentBytes() - peak, qint64(64) << 20);
  QTEST(o.optAutoCheckUpdateMinType, "minType");
  // The copy has the full size of the original, so it was moved whole. In the readable 4 MiB row
  // there is no copy, and QFileInfo gives 0 for a file that does not exist.
  QCOMPARE(QFileInfo(kept).size(), o.optAutoCheckUpdateMinType == 600 ? size : 0);
  // The saved file holds the options alone; the blanks that filled the old one are not carried
  // over.
  QCOMPARE_LT(QFileInfo(name).size(), 4096);
  QCOMPARE(ReadKey(QStringLiteral("MinVersion")), QStringLiteral("3.0"));
  QCOMPARE(entries.contains(QStringLiteral("Unusable options file kept as: ") + kept),
           o.optAutoCheckUpdateMinType == 600);
  QFile::remove(kept);
}

void tst_Options::fileCheckInterval_data() {
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("seconds");
  QTest::addColumn<int>("msecs");
  QTest::newRow("off") << false << 60 << 0;
  QTest::newRow("zero") << true << 0 << 0;
  // Zero and negative seconds both mean that no timer runs, just like the switch being off.
  QTest::newRow("negative") << true << -5 << 0;
  QTest::newRow("one second") << true << 1 << 1000;
  QTest::newRow("default") << true << 60 << 60000;
  // 3000000 seconds are 3000000000 ms, more than the 2147483647 an int can hold, so the result
  // stops at that maximum instead of overflowing to a negative interval.
  QTest::newRow("beyond a timer") << true << 3000000 << std::numeric_limits<int>::max();
}

void tst_Options::fileCheckInterval() {
  QFETCH(bool, enabled);
  QFETCH(int, seconds);
  QFETCH(int, msecs);
  TMainOptions o;
  o.optCheckFileChange = enabled;
  o.optCheckFileChangeInterval = seconds;
  QCOMPARE(CheckFileChangeTimerInterval(o), msecs);
}

void tst_Options::saveSchedulerCoalesces() {
  int saves = 0;
  // The last argument is the delay in milliseconds. The five requests below are made before the
  // event loop runs again, so they end in a single save.
  TOptionsSaveScheduler scheduler([&] { ++saves; }, nullptr, 30);
  for (int i = 0; i < 5; ++i)
    scheduler.RequestSave();
  QVERIFY(scheduler.SavePending());
  // Waits in the event loop, which the scheduler's timer needs in order to fire.
  QTRY_VERIFY(!scheduler.SavePending());
  QCOMPARE(saves, 1);

  // Without a pending request SaveNow does nothing, so the count stays at 1.
  scheduler.SaveNow();
  QCOMPARE(saves, 1);
  scheduler.RequestSave();
  // Runs the waiting save at once and ends the wait, so the timer does not save a second time.
  scheduler.SaveNow();
  QCOMPARE(saves, 2);
  QVERIFY(!scheduler.SavePending());
}

// A save still waiting when the window goes away runs in its destructor, where a failure must
// not escape, and is only noted: nobody is left to answer a report.
void tst_Options::unwritableFileAtTheWindowsEndIsNoCrash() {
  LogCapture log;
  auto window = std::make_unique<TfrmMain>();
  // The load must succeed first, since without it the window would not be allowed to save at all
  // and the failure could not occur.
  QVERIFY(window->LoadOptions());
  const QString name = FDM->AppOptions()->FileName();
  // The window has read its options by now, so the folder blocks just the writing.
  QVERIFY(QDir().mkpath(name));
  window->show();
  // The new size gives the window a change to save; destroying the window straight afterwards
  // leaves that save to the destructor.
  window->resize(window->width() + 40, window->height() + 30);
  QTRY_VERIFY(window->isVisible());
  window.reset();
  QVERIFY(QDir(name).removeRecursively());
  // Exactly one note: the failure is neither swallowed nor logged twice.
  QCOMPARE(log.CountStartingWith(u"frmMain|Destroy|"_qs), 1);
  QVERIFY(FErrors.isEmpty());
}

// Creates the application object first, which the window test and the timers of the scheduler
// tests need.
QTEST_MAIN(tst_Options)
#include "tst_Options.moc"
