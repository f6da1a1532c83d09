// Import of the older 2.x text databases: the records of a Windows-1250 file as events, the
// header check, the number lines, and what a failing record leaves behind.
#include "u_AnsiText.h"
#include "u_Files.h"
#include "u_Import20.h"

#include "Errors.h"
#include "FieldTestKit.h"
#include "ProgressRecorder.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Feeds old text databases to LoadFromFileVersion20 and checks what a project holds afterwards.
// Where a file is read, the path is the same: text from the fixture or a temporary file is loaded
// into the Target of a fresh TProject, and the event list, and in places LastLoaded and the
// recorded progress calls, are compared. The number-line tests call the readers of Import20
// directly. The two enums are declared as meta types because they are columns of a test table.
Q_DECLARE_METATYPE(TQvFieldPeriodType)
Q_DECLARE_METATYPE(TQvFieldRepetitionEndType)

namespace {

// OSTRIX_FIXTURES must expand to a string literal, since it is joined with the file name at
// compile time. The expected progress title is later built from this same path.
const QString Fixture = QStringLiteral(OSTRIX_FIXTURES "/impexp/version20.txt");

// The returned path lies inside dir, whose destructor removes the folder, so the caller must keep
// dir alive until the load is over.
QString WriteFile(const QTemporaryDir &dir, const QByteArray &data) {
  const QString name = dir.filePath(QStringLiteral("old.txt"));
  WriteAll(name, data);
  return name;
}

// Gives the bytes as the old file stores them, so that letters such as the ý in "druhý" pass
// through the import's decoding and a wrong one shows in the compared descriptions.
QByteArray Ansi(const char16_t *text) {
  return AnsiText::Encode(QStringView(text));
}

// Builds the nine lines of one record: task time, remind time (here the same value), an empty
// line, the warning's number 0 and its unit, two zeros, the word once and the description. Values
// are known by their place alone, so a test that adds or drops a line shifts all that follow.
QByteArray Record(const QByteArray &taskTime, const QByteArray &description) {
  return taskTime + "\r\n" + taskTime + "\r\n\r\n0\r\nminutes\r\n0\r\n0\r\nonce\r\n" + description +
         "\r\n";
}

// A project with one database whose events come from the 2.x file, and one other database that
// must stay untouched.
struct TProject {
  // Must stay the first member: members are built in order of declaration, and the initialisers of
  // Target and Other already call Add on it.
  TQvFiles Files;
  TQvFile *Target = Files.Add();
  TQvFile *Other = Files.Add();
  // Target starts with an old event of its own. If an import failed to clear it, Descriptions
  // would hold one entry too many, for example five after the fixture's four records.
  TProject() {
    Files.Fields()->Add()->SetFileID(Target->ID());
    TQvField *kept = Files.Fields()->Add();
    kept->SetFileID(Other->ID());
    kept->SetDescription(QStringLiteral("jiná databáze"));
  }
  // Keeps the order of the shared event list, which the tests rely on. The pointers come from that
  // list, and a load replaces the target's events, so fetch them again after each load.
  std::vector<const TQvField *> TargetFields() const {
    std::vector<const TQvField *> result;
    for (int i = 0; i < Files.Fields()->Count(); ++i) {
      const TQvField *field = Files.Fields()->Items(i);
      if (field->FileID() == Target->ID())
        result.push_back(field);
    }
    return result;
  }
  QStringList Descriptions() const {
    QStringList result;
    for (const TQvField *field : TargetFields())
      result << field->Description();
    return result;
  }
  int OtherCount() const {
    int count = 0;
    for (int i = 0; i < Files.Fields()->Count(); ++i)
      count += Files.Fields()->Items(i)->FileID() == Other->ID();
    return count;
  }
};

} // namespace

class TestImport20 : public QObject {
  Q_OBJECT

private slots:
  // QTest calls init and cleanup around each run of a test function, so every data row gets a new
  // clock set to the same moment, and load times can be compared exactly.
  void init() { FClock = std::make_unique<TestClock>(DT("01.01.2024 08:00")); }
  void cleanup() { FClock.reset(); }

  void fixtureRecords_data();
  void fixtureRecords();
  void fixtureKeepsOrderAndDefaults();
  void headerRefused_data();
  void headerRefused();
  void headerBlockOnly_data();
  void headerBlockOnly();
  void badNumberKeepsEarlierRecords_data();
  void badNumberKeepsEarlierRecords();
  void trailingEmptyLinesIgnored_data();
  void trailingEmptyLinesIgnored();
  void missingFile();
  void dayZeroWithASign();
  void numberLines_data();
  void numberLines();
  void badNumberLines_data();
  void badNumberLines();

private:
  std::unique_ptr<TestClock> FClock;
};

// QFETCH and QTEST find the columns by name, but a row fills them by position, so a new column
// needs its value at the same place in each row below.
void TestImport20::fixtureRecords_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("taskTime");
  QTest::addColumn<QString>("remindTime");
  QTest::addColumn<bool>("repetition");
  QTest::addColumn<TQvFieldPeriodType>("periodType");
  QTest::addColumn<int>("periodNumber");
  QTest::addColumn<TQvFieldRepetitionEndType>("endType");
  QTest::addColumn<int>("endCount");
  QTest::addColumn<bool>("endOfMonth");
  QTest::addColumn<bool>("before");
  QTest::addColumn<int>("beforeNumber");
  QTest::addColumn<TQvFieldPeriodType>("beforeUnit");
  QTest::addColumn<QString>("description");

  // In task-time order: the fourth record of the file comes first.
  QTest::newRow("weekly and unknown unit")
      << 0 << "10.08.2010 06:00:00.000"
      << "10.08.2010 06:00:00.000" << false << qvfptNone << 2 << qvfretCount << 7 << false << true
      << 2 << qvfptNone << QStringLiteral("Úterní úkol");
  // The remind time is taken from the file, not worked out from the warning: 15 minutes before
  // 14:30 would be 14:15, yet 14:00 is expected.
  QTest::newRow("daily, minutes, stored remind time")
      << 1 << "25.10.2010 14:30:00.000"
      << "25.10.2010 14:00:00.000" << true << qvfptDays << 1 << qvfretCount << 5 << true << true
      << 15 << qvfptMinutes << QStringLiteral("Schůzka v Žďáru, kancelář č. \"3\"");
  QTest::newRow("once, K, warning 0 hours")
      << 2 << "29.10.2010 12:00:00.000"
      << "29.10.2010 12:00:00.000" << false << qvfptNone << 0 << qvfretPermanent << 3 << false
      << false << 0 << qvfptHours << QStringLiteral("Jednorázová připomínka");
  // In these rows a warning is active only above zero: 2 and 15 switch it on, 0 and -5 do not,
  // though the number itself is kept. A repetition, by contrast, stays active with the interval 0.
  QTest::newRow("daily with interval 0, negative warning")
      << 3 << "08.11.2010 00:00:00.000"
      << "08.11.2010 00:00:00.000" << true << qvfptDays << 0 << qvfretPermanent << 0 << false
      << false << -5 << qvfptDays << QString();
}

void TestImport20::fixtureRecords() {
  QFETCH(int, index);
  TProject project;
  project.Target->LoadFromFileVersion20(Fixture);
  // Checked before the index is used: a failed comparison ends the test here, while at() would
  // throw for a missing event.
  QCOMPARE(project.Descriptions().size(), 4);
  const TQvField *field = project.TargetFields().at(static_cast<size_t>(index));
  QTEST(Text(field->TaskTime()), "taskTime");
  QTEST(Text(field->RemindTime()), "remindTime");
  QTEST(field->RepetitionActive(), "repetition");
  QTEST(field->RepetitionPeriodType(), "periodType");
  QTEST(field->RepetitionPeriodNumber(), "periodNumber");
  QTEST(field->RepetitionEndType(), "endType");
  QTEST(field->RepetitionEndCount(), "endCount");
  QTEST(field->RepetitionPeriodEndOfMonth(), "endOfMonth");
  QTEST(field->BeforeActive(), "before");
  QCOMPARE(field->BeforeType(), qvfbtRelative);
  QTEST(field->BeforeRelativeNumber(), "beforeNumber");
  QTEST(field->BeforeRelativeType(), "beforeUnit");
  QTEST(field->Description(), "description");
}

void TestImport20::fixtureKeepsOrderAndDefaults() {
  TProject project;
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  LogCapture log;
  project.Target->LoadFromFileVersion20(Fixture);

  TQvFields &fields = *project.Files.Fields();
  // Only the target's events were replaced; the other database's event sorts first (time 0).
  QCOMPARE(project.OtherCount(), 1);
  QCOMPARE(fields.Count(), 5);
  // Starts at 1 because index 0 is the other database's event, and because the order check needs a
  // neighbour before the current event.
  for (int i = 1; i < fields.Count(); ++i) {
    const TQvField *field = fields.Items(i);
    QVERIFY(!field->AutoShowDetails());
    QVERIFY(!field->AfterActive());
    QCOMPARE(field->Cathegory(), QString());
    QVERIFY(!field->RepetitionPeriodItemsActive());
    QVERIFY(field->RepetitionPeriodItems().IsEmpty());
    QCOMPARE(field->RepetitionEndTime(), 0.0);
    QCOMPARE(field->BeforeAbsoluteTime(), 0.0);
    QVERIFY(fields.Items(i - 1)->TaskTime() <= field->TaskTime());
  }
  const QString title = QStringLiteral("Načítání databáze (%1)...").arg(Fixture);
  QCOMPARE(progress.Calls, QStringList({QStringLiteral("Init:%1:0").arg(title), "Set:0", "Set:1",
                                        "Set:2", "Set:3", "Done"}));
  // A successful load stores the clock's time here; the refused and broken files further down
  // leave it at 0.0.
  QCOMPARE(project.Target->LastLoaded(), DT("01.01.2024 08:00"));
  QVERIFY(project.Target->Changed());
  QVERIFY(log.Entries.contains(
      QStringLiteral("QvFile|LoadFromFileVersion20|LastUpdate: 01.01.2024 08:00:00.000")));
}

// A file far larger than any 2.x database, whatever it begins with, is refused as one of
// another format before it is read, with little memory: read whole, a sparse terabyte would not
// even fit in memory.
void TestImport20::headerRefused_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<qint64>("size");
  const QByteArray header = "Ostrix|2.00\r\n\r\n";
  // The first line has to match exactly: a change of case, a blank at its end or another version
  // number is enough for a refusal.
  QTest::newRow("lower-case first letter") << QByteArray("ostrix|2.00\r\n\r\n") << qint64(0);
  QTest::newRow("trailing blank") << QByteArray("Ostrix|2.00 \r\n\r\n") << qint64(0);
  QTest::newRow("other version") << QByteArray("Ostrix|3.00\r\n\r\n") << qint64(0);
  QTest::newRow("empty file") << QByteArray() << qint64(0);
  // 64 << 20 is 67108864, so this file is 67108865 bytes long. The terabyte below needs its cast
  // before the shift, as 40 is more than the width of an int.
  QTest::newRow("a 2.x header, 64 MiB and a byte") << header << qint64((64 << 20) + 1);
  QTest::newRow("a 2.x header, a terabyte") << header << (qint64(1) << 40);
}

void TestImport20::headerRefused() {
  QFETCH(QByteArray, content);
  QFETCH(qint64, size);
  QTemporaryDir dir;
  const QString name = WriteFile(dir, content + Record("40476.5", "x"));
  // A size above 0 has the file written again at that length with the same content; rows with size
  // 0 keep the small file just written.
  if (size > 0 && !WriteSparse(name, content + Record("40476.5", "x"), size))
    QSKIP("The file system takes no file this large");
  TProject project;
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  const qint64 peak = PeakResidentBytes();
  // EInOutError is itself an Exception, so its handler has to stand first. The class name is
  // compared as well, because the second handler would also take any other derived class.
  try {
    project.Target->LoadFromFileVersion20(name);
    QFAIL("no error");
  } catch (const EInOutError &) {
    QFAIL("wrong class");
  } catch (const Exception &e) {
    QCOMPARE(e.ClassName(), QStringLiteral("Exception"));
    QCOMPARE(e.Message(), QStringLiteral("Soubor (%1) není ve formátu verze 2.x.").arg(name));
  }
  // 32 MiB is half the size of the smaller oversized file, so the bound leaves no room for a load
  // that holds it whole.
  QCOMPARE_LT(PeakResidentBytes() - peak, qint64(32) << 20);
  QCOMPARE(project.Descriptions(), QStringList());
  QCOMPARE(project.OtherCount(), 1);
  // A refused file still ends the progress with Done. The target's old event is gone by then too;
  // the refusal does not bring it back.
  QCOMPARE(progress.Calls.last(), QStringLiteral("Done"));
  QCOMPARE(project.Target->LastLoaded(), 0.0);
}

void TestImport20::headerBlockOnly_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("header and empty line") << QByteArray("Ostrix|2.00\r\n\r\n");
  // The header block runs to the first empty line. Here there is none, so info and 40476.5 both
  // count as header, and the load succeeds without events.
  QTest::newRow("no empty line") << QByteArray("Ostrix|2.00\r\ninfo\r\n40476.5\r\n");
  QTest::newRow("header only, LF") << QByteArray("Ostrix|2.00\n");
}

void TestImport20::headerBlockOnly() {
  QFETCH(QByteArray, content);
  QTemporaryDir dir;
  TProject project;
  project.Target->LoadFromFileVersion20(WriteFile(dir, content));
  QCOMPARE(project.Descriptions(), QStringList());
  QCOMPARE(project.Target->LastLoaded(), DT("01.01.2024 08:00"));
}

void TestImport20::badNumberKeepsEarlierRecords_data() {
  QTest::addColumn<QByteArray>("third");
  QTest::addColumn<QString>("errorClass");
  QTest::newRow("no number") << Record("tomorrow", "third") << "EInOutError";
  QTest::newRow("decimal comma") << Record("40478,5", "third") << "EInOutError";
  QTest::newRow("record cut short") << QByteArray("40478.5\r\n40478.5\r\n\r\n") << "EInOutError";
  // A full record follows this empty line, so it is not a tail to be skipped: it stands where the
  // task time is expected and fails as a number.
  QTest::newRow("empty line before a record")
      << "\r\n" + Record("40478.5", "third") << "EInOutError";
  // Dates the calendar cannot hold fail like a line without a number, before anything is set.
  QTest::newRow("task time 1e300") << Record("1e300", "third") << "EInOutError";
  // Day -693593 is 01.01.0001 and day 2958465 is 31.12.9999, so this value and the 2958466 of the
  // next row each lie one day outside the calendar.
  QTest::newRow("task time before year 1") << Record("-693594", "third") << "EInOutError";
  QTest::newRow("remind time after year 9999")
      << QByteArray("40478.5\r\n2958466\r\n\r\n0\r\nminutes\r\n0\r\n0\r\nonce\r\nthird\r\n")
      << "EInOutError";
  // The task time places the event first; the warning then leaves the calendar and fails.
  QTest::newRow("warning before year 1")
      << QByteArray("-693593\r\n-693593\r\n\r\n15\r\nminutes\r\n0\r\n0\r\nonce\r\nx\r\n")
      << "EConvertError";
}

void TestImport20::badNumberKeepsEarlierRecords() {
  QFETCH(QByteArray, third);
  QTemporaryDir dir;
  const QString name = WriteFile(dir, "Ostrix|2.00\r\n\r\n" + Record("40477.5", Ansi(u"první")) +
                                          Record("40476.5", Ansi(u"druhý")) + third);
  TProject project;
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  try {
    project.Target->LoadFromFileVersion20(name);
    QFAIL("no error");
  } catch (const Exception &e) {
    QTEST(e.ClassName(), "errorClass");
  }
  // The good records stay, sorted by time and not by place in the file: 40476.5 before 40477.5.
  // The failing one leaves no event behind, even in the row where its task time was already set
  // and the warning 15 minutes before day -693593 raised the error.
  QCOMPARE(project.Descriptions(), QStringList({QStringLiteral("druhý"), QStringLiteral("první")}));
  QCOMPARE(project.OtherCount(), 1);
  // mid(1) drops the Init call, whose title depends on the temporary path. Set:2 is there because
  // the third record is reported before it fails.
  QCOMPARE(progress.Calls.mid(1), QStringList({QStringLiteral("Set:0"), "Set:1", "Set:2", "Done"}));
  QCOMPARE(project.Target->LastLoaded(), 0.0);
}

// Empty lines after the last record, as editors leave them, end the file like its end does.
void TestImport20::trailingEmptyLinesIgnored_data() {
  QTest::addColumn<QByteArray>("tail");
  QTest::newRow("one, CR LF") << QByteArray("\r\n");
  QTest::newRow("three, CR LF") << QByteArray("\r\n\r\n\r\n");
  QTest::newRow("two, LF") << QByteArray("\n\n");
  // This follows the CR LF of the last record, so a lone CR has to count as a line end too.
  QTest::newRow("one, CR") << QByteArray("\r");
}

void TestImport20::trailingEmptyLinesIgnored() {
  QFETCH(QByteArray, tail);
  QTemporaryDir dir;
  const QString name = WriteFile(dir, "Ostrix|2.00\r\n\r\n" + Record("40477.5", Ansi(u"první")) +
                                          Record("40476.5", Ansi(u"druhý")) + tail);
  TProject project;
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  project.Target->LoadFromFileVersion20(name);
  QCOMPARE(project.Descriptions(), QStringList({QStringLiteral("druhý"), QStringLiteral("první")}));
  // There is no Set:2: the empty tail must not start a third record.
  QCOMPARE(progress.Calls.mid(1), QStringList({QStringLiteral("Set:0"), "Set:1", "Done"}));
  QCOMPARE(project.Target->LastLoaded(), DT("01.01.2024 08:00"));
}

// The class tells the failures apart: a file that cannot be opened gives EInOutError, a wrong
// header a plain Exception.
void TestImport20::missingFile() {
  QTemporaryDir dir;
  TProject project;
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  QVERIFY_THROWS_EXCEPTION(EInOutError,
                           project.Target->LoadFromFileVersion20(dir.filePath("none.txt")));
  // The database's events are gone before the file is opened; no operation was started.
  QCOMPARE(project.Descriptions(), QStringList());
  QCOMPARE(project.OtherCount(), 1);
  QCOMPARE(progress.Calls, QStringList());
}

// Between -1 and 0 a date-time names the day 0 and the time of day of its fraction, as the same
// number without its sign does: the event keeps the moment it names, is listed by it, and a
// database saved from it reads back the same.
void TestImport20::dayZeroWithASign() {
  QTemporaryDir dir;
  // As plain numbers these sort as -1.25, -0.8, -0.5, which would put 19:12 before 12:00. Taken as
  // day 0 they become 0.8 and 0.5, and their order turns round. -1.25 keeps its value: day -1 and
  // a quarter of a day, 06:00.
  const QString name = WriteFile(dir, "Ostrix|2.00\r\n\r\n" + Record("-0.8", "19:12") +
                                          Record("-0.5", "12:00") + Record("-1.25", "06:00"));
  TProject project;
  project.Target->LoadFromFileVersion20(name);
  QCOMPARE(project.Descriptions(), QStringList({"06:00", "12:00", "19:12"}));
  QList<double> times;
  // Record writes one value for both times, so each event adds a pair of equal numbers.
  for (const TQvField *field : project.TargetFields())
    times << field->TaskTime() << field->RemindTime();
  QCOMPARE(times, QList<double>({-1.25, -1.25, 0.5, 0.5, 0.8, 0.8}));
}

void TestImport20::numberLines_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<double>("real");
  QTest::newRow("plain") << "40476.25" << 40476.25;
  // Leading blanks and tabs are skipped and reading stops at the blank after the number, so the
  // readable date behind it is ignored.
  QTest::newRow("blanks and comment") << "  \t40476.5  25.10.2010 12:00" << 40476.5;
  QTest::newRow("whole") << "12" << 12.0;
  QTest::newRow("signs") << "-3.5" << -3.5;
  QTest::newRow("plus") << "+7" << 7.0;
}

void TestImport20::numberLines() {
  QFETCH(QString, line);
  QTEST(Import20::ReadReal(line), "real");
}

void TestImport20::badNumberLines_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("integer");
  QTest::newRow("empty") << "" << false;
  QTest::newRow("text") << "abc" << false;
  // 40476 alone would be a number, but only a blank or the end of the line may follow it. The same
  // rule refuses 12abc below.
  QTest::newRow("decimal comma") << "40476,5" << false;
  QTest::newRow("glued text") << "12abc" << true;
  QTest::newRow("fraction for a whole number") << "1.5" << true;
  // The largest signed 32-bit value is 2147483647, so this must fail and not wrap round.
  QTest::newRow("beyond 32 bits") << "3000000000" << true;
  // Common floating-point parsers accept inf and nan, but neither names a moment, so ReadReal has
  // to refuse them.
  QTest::newRow("infinity") << "inf" << false;
  QTest::newRow("not a number") << "nan" << false;
}

void TestImport20::badNumberLines() {
  QFETCH(QString, line);
  QFETCH(bool, integer);
  if (integer)
    QVERIFY_THROWS_EXCEPTION(EInOutError, Import20::ReadInteger(line));
  else
    QVERIFY_THROWS_EXCEPTION(EInOutError, Import20::ReadReal(line));
}

// Supplies main with a QCoreApplication, so the test needs no display. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImport20)
#include "tst_Import20.moc"
