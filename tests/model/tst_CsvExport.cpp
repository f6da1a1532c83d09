// CSV export of a database: the bytes of a whole file against a checked fixture, the quoting
// rule, replacing and failing files; and the CSV import entry points, which fail while reading
// a record is not done.
#include "u_AnsiText.h"
#include "u_CsvExport.h"
#include "u_Files.h"

#include "Errors.h"
#include "FieldTestKit.h"
#include "ProgressRecorder.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The 24 columns in file order, with the line end. Description is the 23rd, which is why the tests
// read it at index 22.
const QByteArray HeaderLine =
    "TaskTime,RepetitionActive,RepetitionPeriodNumber,RepetitionPeriodType,"
    "RepetitionPeriodItemsActive,RepetitionPeriodItems,RepetitionPeriodEndOfMonth,"
    "RepetitionEndType,RepetitionEndCount,RepetitionEndTime,BeforeActive,BeforeType,"
    "BeforeAbsoluteTime,BeforeRelativeNumber,BeforeRelativeType,AfterActive,AfterType,"
    "AfterAbsoluteTime,AfterRelativeNumber,AfterRelativeType,RemindTime,Cathegory,"
    "Description,AutoShowDetails\r\n";

// Two databases; the events of the first are added out of task-time order.
struct TProject {
  // Files has to stay declared before the two pointers: members are initialised in declaration
  // order, and both initialisers call Files.Add().
  TQvFiles Files;
  TQvFile *Target = Files.Add();
  TQvFile *Other = Files.Add();

  // Events of both databases live in the one list of Files; the file ID alone ties an event to its
  // database. The caller gets the pointer to set more values and does not delete it.
  TQvField *AddTo(TQvFile *file, const char *taskTime) {
    TQvField *field = Files.Fields()->Add();
    field->SetFileID(file->ID());
    field->SetTaskTime(DT(taskTime));
    return field;
  }

  // Gives Target three events and Other one, so the shared list holds four while an export of
  // Target has three records after the header.
  void Fill() {
    TQvField *a = AddTo(Target, "25.10.2010 14:30");
    a->SetRepetitionActive(true);
    a->SetRepetitionPeriodType(qvfptDays);
    a->SetRepetitionPeriodNumber(1);
    a->SetRepetitionPeriodItemsActive(true);
    a->SetRepetitionPeriodItems({1, 3, 5});
    a->SetRepetitionEndType(qvfretCount);
    a->SetRepetitionEndCount(5);
    a->SetBeforeActive(true);
    a->SetBeforeRelativeNumber(15);
    a->SetBeforeRelativeType(qvfptMinutes);
    a->SetCathegory(QStringLiteral("Práce"));
    // A comma, quotes and a line break in one value: the field has to be quoted, its inner quotes
    // doubled, and the record runs over two lines of the file.
    a->SetDescription(QStringLiteral("Porada, \"velká\"\r\nDruhý řádek"));
    a->SetAutoShowDetails(true);

    AddTo(Other, "26.10.2010 10:00")->SetDescription(QStringLiteral("cizí"));

    // Added after the 14:30 event but due at midnight of the same day, so it comes out as the
    // first record and the 14:30 one as the second.
    TQvField *c = AddTo(Target, "25.10.2010 00:00");
    c->SetAfterActive(true);
    c->SetAfterType(qvfatAbsolute);
    c->SetAfterAbsoluteTime(DT("30.10.2010 18:00"));
    c->SetDescription(QStringLiteral("Nákup"));

    // The flag is on but no period type is set: the export writes the guarded value.
    TQvField *d = AddTo(Target, "01.11.2010 08:05:09");
    d->SetRepetitionActive(true);
    d->SetRepetitionEndType(qvfretPermanent);
    d->SetBeforeActive(true);
    d->SetBeforeType(qvfbtAbsolute);
    d->SetBeforeAbsoluteTime(DT("31.10.2010 20:00"));
    d->SetAfterRelativeNumber(-2);
    d->SetAfterRelativeType(qvfptWeeks);
    d->SetCathegory(QStringLiteral("Osobní úkoly"));
    // The euro sign survives the export's encoding; the rouble sign and the emoji do not. Each
    // comes back as one "?", the emoji too, although it takes two UTF-16 units; parseRecords
    // checks this.
    d->SetDescription(QStringLiteral("Cena 5 € nebo 400 ₽ \U0001F600"));
  }
};

} // namespace

class TestCsvExport : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls init before and cleanup after each test, and for each data row, so every run
  // starts at the same fixed time. csvImportWithoutRecords relies on this value.
  void init() { FClock = std::make_unique<TestClock>(DT("01.01.2024 08:00")); }
  void cleanup() { FClock.reset(); }

  void exportMatchesFixture();
  void manyEventsInListOrder();
  void exportReportsProgressAndLog();
  void emptyDatabaseWritesHeaderOnly();
  void quoting_data();
  void quoting();
  void failedExportKeepsOldFile_data();
  void failedExportKeepsOldFile();
  void parseRecords();
  void csvImportFails();
  void csvImportWithoutRecords();

private:
  // Held by pointer so that the clock can be set and released around each test; its destructor
  // takes the test's time away again.
  std::unique_ptr<TestClock> FClock;
};

void TestCsvExport::exportMatchesFixture() {
  TProject project;
  project.Fill();
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("out.csv"));
  // A longer file of the same name is replaced as a whole, never appended to.
  WriteAll(name, QByteArray(4096, 'x'));
  project.Target->SaveToFileCSV(name);
  const QByteArray expected = ReadAll(QStringLiteral(OSTRIX_FIXTURES "/impexp/export.csv"));
  // ReadAll returns nothing for a file it cannot read, so without this check a missing fixture
  // would equal an empty export.
  QVERIFY(!expected.isEmpty());
  QCOMPARE(ReadAll(name), expected);
}

// Thousands of events are written in chunks on several threads; each record still follows
// the one before, in list order, and only the database's own events are there.
void TestCsvExport::manyEventsInListOrder() {
  TProject project;
  for (int i = 0; i < 5000; ++i) {
    // Every fifth event goes to Other: 1000 of the 5000, which leaves 4000 for Target.
    TQvField *field =
        project.AddTo(i % 5 == 0 ? project.Other : project.Target, "25.10.2010 14:30");
    // Scatters the times by whole minutes, a day being 1440 of them. 7919 and 5000 share no
    // factor, so no two events get the same offset. For i = 1 it is 2919 minutes, for i = 2 it is
    // 838, so the events are not added in time order.
    field->SetTaskTime(DT("25.10.2010 14:30") + (i * 7919 % 5000) / 1440.0);
    // Quotes and a line break put every record through the quoting, and the number makes each
    // description unique, so a swapped or repeated record shows.
    field->SetDescription(QStringLiteral("Událost \"%1\"\r\nřádek, %1").arg(i));
  }
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("many.csv"));
  project.Target->SaveToFileCSV(name);
  const QList<QStringList> records = TQvCsvBase::ParseRecords(AnsiText::Decode(ReadAll(name)));
  QStringList expected;
  // The expected order is taken from the list itself after all times are set, not from the order
  // of adding.
  for (int i = 0; i < project.Files.Fields()->Count(); ++i) {
    const TQvField *field = project.Files.Fields()->Items(i);
    if (field->FileID() == project.Target->ID())
      expected << DateTime::DateTimeToStr(field->TaskTime()) + QLatin1Char('|') +
                      field->Description();
  }
  QStringList written;
  // The first record is the header and is skipped; index 0 is TaskTime and 22 is Description.
  for (const QStringList &record : records.mid(1))
    written << record.at(0) + QLatin1Char('|') + record.at(22);
  QCOMPARE(written.size(), 4000);
  QCOMPARE(written, expected);
}

void TestCsvExport::exportReportsProgressAndLog() {
  TProject project;
  project.Fill();
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("out.csv"));
  LogCapture log;
  const TDateTime lastUpdate = project.Target->LastUpdate();
  project.Target->SaveToFileCSV(name);
  // Every event of the whole list is a step, the other database's too.
  QCOMPARE(progress.Calls,
           QStringList({QStringLiteral("Init:Ukládání databáze (%1)...:0:3").arg(name), "Set:0",
                        "Set:1", "Set:2", "Set:3", "Done"}));
  // Only the first three log entries are pinned; the test says nothing about later ones.
  QCOMPARE(log.Entries.mid(0, 3),
           QStringList({QStringLiteral("QvFile|SaveToFileCSV|Fields.Count: 4"),
                        "Fields|SaveToFileCSV|Count: 4", "Fields|SaveToFileCSV|Count: 4"}));
  // An export counts neither as a change nor as a load: both times stay as they were.
  QCOMPARE(project.Target->LastUpdate(), lastUpdate);
  QCOMPARE(project.Target->LastLoaded(), 0.0);
}

void TestCsvExport::emptyDatabaseWritesHeaderOnly() {
  TProject project;
  // The list is not empty, only Target's share of it, so this also shows that another database's
  // events are left out.
  project.AddTo(project.Other, "26.10.2010 10:00");
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("out.csv"));
  project.Target->SaveToFileCSV(name);
  QCOMPARE(ReadAll(name), HeaderLine);
}

// In these cases a space, comma, quote, tab or line break brings quotes around the value, while a
// semicolon, dot or equals sign does not. So "3;" stays bare and "1,3,5;" is quoted for its
// commas. A quote inside is doubled: a"b becomes "a""b".
void TestCsvExport::quoting_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("field");
  QTest::newRow("empty") << ""
                         << "";
  QTest::newRow("one word") << "Práce"
                            << "Práce";
  QTest::newRow("date alone") << "25.10.2010"
                              << "25.10.2010";
  QTest::newRow("date and time") << "25.10.2010 14:30:00"
                                 << "\"25.10.2010 14:30:00\"";
  QTest::newRow("empty items") << ";"
                               << ";";
  QTest::newRow("one item") << "3;"
                            << "3;";
  QTest::newRow("items") << "1,3,5;"
                         << "\"1,3,5;\"";
  QTest::newRow("quote") << "a\"b"
                         << "\"a\"\"b\"";
  QTest::newRow("tab") << "a\tb"
                       << "\"a\tb\"";
  QTest::newRow("line break") << "a\nb"
                              << "\"a\nb\"";
  QTest::newRow("equals sign") << "a=b"
                               << "a=b";
}

void TestCsvExport::quoting() {
  QFETCH(QString, value);
  QFETCH(QString, field);
  // Checks both directions with a second field behind the value, so a wrongly ended quote would
  // spoil "x" too. RecordBytes gives the record without its line end; the parser gets one.
  QCOMPARE(TQvCsvBase::RecordBytes({value, QStringLiteral("x")}),
           AnsiText::Encode(field + QStringLiteral(",x")));
  QCOMPARE(TQvCsvBase::ParseRecords(field + QStringLiteral(",x\r\n")),
           QList<QStringList>({{value, QStringLiteral("x")}}));
}

void TestCsvExport::failedExportKeepsOldFile_data() {
  QTest::addColumn<bool>("readOnly");
  QTest::newRow("read-only file") << true;
  QTest::newRow("missing folder") << false;
}

void TestCsvExport::failedExportKeepsOldFile() {
  QFETCH(bool, readOnly);
  TProject project;
  project.Fill();
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  QTemporaryDir dir;
  QString name = dir.filePath(QStringLiteral("out.csv"));
  if (readOnly) {
    WriteAll(name, "old");
    QFile::setPermissions(name, QFileDevice::ReadOwner);
  } else {
    // The folder must not exist, so nothing is written here first: WriteAll would create it.
    name = dir.filePath(QStringLiteral("none/out.csv"));
  }
  // An existing file could not be opened for writing; a missing one could not be made.
  if (readOnly)
    QVERIFY_THROWS_EXCEPTION(EFOpenError, project.Target->SaveToFileCSV(name));
  else
    QVERIFY_THROWS_EXCEPTION(EFCreateError, project.Target->SaveToFileCSV(name));
  // The progress has to be closed even when the export throws, or its window would stay open.
  QCOMPARE(progress.Calls.last(), QStringLiteral("Done"));
  QCOMPARE(ReadAll(name), readOnly ? QByteArray("old") : QByteArray());
}

void TestCsvExport::parseRecords() {
  const QString text =
      AnsiText::Decode(ReadAll(QStringLiteral(OSTRIX_FIXTURES "/impexp/export.csv")));
  const QList<QStringList> records = TQvCsvBase::ParseRecords(text);
  // The header and Target's three events; the line break inside a quoted description must not
  // start a fifth record.
  QCOMPARE(records.size(), 4);
  QCOMPARE(records.first(), QStringList(FieldColumnNames.begin(), FieldColumnNames.end()));
  for (const QStringList &record : records)
    QCOMPARE(record.size(), 24);
  QCOMPARE(records.at(2).at(22), QStringLiteral("Porada, \"velká\"\r\nDruhý řádek"));
  QCOMPARE(records.at(3).at(22), QStringLiteral("Cena 5 € nebo 400 ? ?"));
}

void TestCsvExport::csvImportFails() {
  TProject project;
  project.AddTo(project.Target, "01.01.2020 10:00");
  project.AddTo(project.Other, "01.01.2020 10:00");
  ProgressRecorder progress;
  project.Files.SetfrmProgress(&progress);
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("in.csv"));
  WriteAll(name, ReadAll(QStringLiteral(OSTRIX_FIXTURES "/impexp/export.csv")));
  try {
    project.Target->LoadFromCSV(name, QStringList(), false);
    // Reached only when the import raises nothing; QFAIL then ends the test.
    QFAIL("no error");
  } catch (const Exception &e) {
    QCOMPARE(e.Message(), QStringLiteral("TQvField.LoadFromCSV Not Implemented Yet!"));
  }
  // The database's events are gone, the event added for the record too; the other stays.
  QCOMPARE(project.Files.Fields()->Count(), 1);
  QCOMPARE(project.Files.Fields()->Items(0)->FileID(), project.Other->ID());
  // The fixture holds three events, yet there is no "Set:2": the error at the first record ends
  // the import, and "Done" still follows. The start call carries no end position here, unlike the
  // export's.
  QCOMPARE(
      progress.Calls,
      QStringList({QStringLiteral("Init:Načítání databáze (%1)...:0").arg(name), "Set:1", "Done"}));
  // A failed import does not count as a load, so the time stays 0.
  QCOMPARE(project.Target->LastLoaded(), 0.0);
  QVERIFY_THROWS_EXCEPTION(
      EFOpenError, project.Target->LoadFromCSV(dir.filePath("none.csv"), QStringList(), false));
}

void TestCsvExport::csvImportWithoutRecords() {
  TProject project;
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("in.csv"));
  // A row of two fields instead of 24 leaves no event and does not raise the error that a full
  // record does in csvImportFails.
  WriteAll(name, HeaderLine + "a,b\r\n");
  project.Target->LoadFromCSV(name, QStringList(), true);
  QCOMPARE(project.Files.Fields()->Count(), 0);
  // The import went through, so the load time is the one init put on the clock.
  QCOMPARE(project.Target->LastLoaded(), DT("01.01.2024 08:00"));
}

// Runs the tests under a QCoreApplication, without a display, so no test here may create a widget.
QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_CsvExport.moc"
