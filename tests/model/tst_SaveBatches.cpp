// A save makes its file in batches of buffers on several threads and writes each batch while the
// next is made: whatever the events and however the buffers fall, the file must hold exactly the
// bytes of the document made in one piece, and the save's digest must be that of the file.
#include "u_FieldXml.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_XmlFile.h"

#include "Clock.h"
#include "Errors.h"
#include "FileAccess.h"
#include "TestFiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using DateTime::EncodeDateTime;

// Texts that the writer encodes every way it can, of lengths from none to a few kB, so events
// of very different sizes meet in one buffer.
QString RandomText(QRandomGenerator &random) {
  static const QStringList words{QStringLiteral("Schůzka"),   QStringLiteral("<&>"),
                                 QStringLiteral("\"x\" 'y'"), QStringLiteral("řádek\r\n"),
                                 QStringLiteral("café 😀"),    QStringLiteral("plain")};
  QString text;
  for (int count = random.bounded(0, 300); count > 0; --count)
    text += words[random.bounded(words.size())] + QLatin1Char(' ');
  return text;
}

TDateTime RandomTime(QRandomGenerator &random) {
  return EncodeDateTime(2024, 1, 1, 0, 0, 0, 0) + random.bounded(0, 730) +
         random.bounded(0, 86400) / 86400.0;
}

void Randomise(TQvField &field, QRandomGenerator &random) {
  field.SetTaskTime(RandomTime(random));
  field.SetDescription(RandomText(random));
  field.SetCathegory(QStringLiteral("Kategorie %1").arg(random.bounded(5)));
  if (random.bounded(2) == 1) {
    field.SetRepetitionPeriodType(qvfptDays);
    field.SetRepetitionActive(true);
    field.SetRepetitionPeriodNumber(random.bounded(1, 9));
  }
  field.SetBeforeActive(random.bounded(2) == 1);
  field.SetAutoShowDetails(random.bounded(2) == 1);
}

// The document of a database made in one buffer, in one batch: what the file must hold.
QByteArray InOnePiece(const TQvFields &fields, const TQvFile &file) {
  FieldXml::SetWrittenBufferEvents(1 << 30);
  const QByteArray bytes = FieldXml::SaveToBytes(fields, file.FileName(), file.ID());
  FieldXml::SetWrittenBufferEvents(FieldXml::DefaultWrittenBufferEvents);
  return bytes;
}

class TestSaveBatches : public QObject {
  Q_OBJECT

  static TQvField *AddEvent(TQvFiles &project, int file, QRandomGenerator &random) {
    TQvField *field = project.Fields()->Add();
    field->SetFileID(project.GetItem(file)->ID());
    Randomise(*field, random);
    return field;
  }

  // Saves every database with buffers of that many events and checks the file against the
  // document made in one piece, and the digest the save returned against the file's.
  static void SaveAndCompare(TQvFiles &project, int bufferEvents) {
    for (int i = 0; i < project.Count(); ++i) {
      const TQvFile &file = *project.GetItem(i);
      const QByteArray expected = InOnePiece(*project.Fields(), file);
      FieldXml::SetWrittenBufferEvents(static_cast<size_t>(bufferEvents));
      const quint64 digest =
          FieldXml::SaveToFile(*project.Fields(), file.FileName(), file.ID(), &file);
      const QByteArray bytes = FieldXml::SaveToBytes(*project.Fields(), file.FileName(), file.ID());
      FieldXml::SetWrittenBufferEvents(FieldXml::DefaultWrittenBufferEvents);
      QCOMPARE(ReadAll(file.FileName()), expected);
      QCOMPARE(bytes, expected);
      QCOMPARE(XmlFile::DigestOf(file.FileName()), std::optional<quint64>(digest));
    }
  }

  static std::unique_ptr<TQvFiles> MakeProject(const QTemporaryDir &dir, int databases) {
    auto project = std::make_unique<TQvFiles>();
    for (int i = 0; i < databases; ++i)
      project->Add()->SetFileName(dir.filePath(QStringLiteral("db%1.kld").arg(i)));
    return project;
  }

  // One random change: a new event, a deleted one, one moved to another database, or an edit.
  static void RandomChange(TQvFiles &project, QRandomGenerator &random) {
    TQvFields &fields = *project.Fields();
    TQvField &field = *fields.GetItem(random.bounded(fields.Count()));
    switch (random.bounded(4)) {
    case 0:
      AddEvent(project, random.bounded(project.Count()), random);
      break;
    case 1:
      fields.DeleteID(field.ID());
      break;
    case 2:
      field.SetFileID(project.GetItem(random.bounded(project.Count()))->ID());
      break;
    default:
      Randomise(field, random);
    }
  }

private slots:
  void init() {
    Platform::SetClock([] { return QDateTime(QDate(2024, 5, 10), QTime(12, 0)); });
    SetLogSink([](const QString &, const QString &, const QString &) {});
  }
  void cleanup() {
    FieldXml::SetWrittenBufferEvents(FieldXml::DefaultWrittenBufferEvents);
    Platform::SetClock({});
    SetLogSink({});
  }

  void randomChangesWriteTheDocumentOfOnePiece_data() {
    QTest::addColumn<int>("bufferEvents");
    QTest::newRow("one event a buffer") << 1;
    QTest::newRow("a few events a buffer") << 7;
    QTest::newRow("buffers of a few hundred kB") << 150;
  }

  // Random adds, deletes, moves between the databases and edits, with a save of every database
  // after each round. The seed is printed, so a failure can be repeated.
  void randomChangesWriteTheDocumentOfOnePiece() {
    QFETCH(int, bufferEvents);
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    auto project = MakeProject(dir, 3);
    for (int i = 0; i < 2000; ++i)
      AddEvent(*project, i % 3, random);
    SaveAndCompare(*project, bufferEvents);
    for (int round = 0; round < 6 && !QTest::currentTestFailed(); ++round) {
      for (int change = random.bounded(1, 80); change > 0; --change)
        RandomChange(*project, random);
      SaveAndCompare(*project, bufferEvents);
    }
  }

  void smallDatabasesWriteTheirWholeDocument_data() {
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("bufferEvents");
    QTest::newRow("no event") << 0 << 1;
    QTest::newRow("one event") << 1 << 1;
    QTest::newRow("one event, large buffers") << 1 << 256;
    QTest::newRow("full batches and one event more") << 33 << 1;
  }

  // A database with no event, or whose last batch holds one event in its first buffer and
  // nothing in the others.
  void smallDatabasesWriteTheirWholeDocument() {
    QFETCH(int, events);
    QFETCH(int, bufferEvents);
    QTemporaryDir dir;
    auto project = MakeProject(dir, 1);
    QRandomGenerator random(3);
    for (int i = 0; i < events; ++i)
      AddEvent(*project, 0, random);
    SaveAndCompare(*project, bufferEvents);
    if (events == 0)
      QCOMPARE(ReadAll(project->GetItem(0)->FileName()),
               QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                          "<Fields/>\r\n"));
  }

  // A write that fails while later batches are still being made, on the thread that writes the
  // batches, fails the save there and leaves the old file whole.
  void writeFailingAmidTheBatchesLeavesTheOldFile() {
    QTemporaryDir dir;
    auto project = MakeProject(dir, 1);
    const TQvFile &file = *project->GetItem(0);
    QRandomGenerator random(5);
    for (int i = 0; i < 400; ++i)
      AddEvent(*project, 0, random);
    SaveAndCompare(*project, 1);
    const QByteArray before = ReadAll(file.FileName());
    project->Fields()->GetItem(0)->SetDescription(QStringLiteral("nový"));
    int writes = 0;
    Platform::SetFileWriteHook([&writes](QFileDevice &out, const QByteArray &data) {
      if (++writes == 40)
        throw EInOutError("disk full");
      out.write(data);
    });
    FieldXml::SetWrittenBufferEvents(1);
    QVERIFY_THROWS_EXCEPTION(
        EInOutError, FieldXml::SaveToFile(*project->Fields(), file.FileName(), file.ID(), &file));
    Platform::SetFileWriteHook({});
    QCOMPARE(writes, 40);
    QCOMPARE(ReadAll(file.FileName()), before);
    SaveAndCompare(*project, 1);
  }

  void orderedDigestEqualsTheWholeContents_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    QTest::newRow("nothing") << 0 << 1;
    QTest::newRow("less than a block") << 100 << 7;
    QTest::newRow("a block in one piece") << 4096 << 4096;
    QTest::newRow("a block and a byte, in pieces across it") << 4097 << 1000;
    QTest::newRow("pieces larger than blocks") << 50000 << 9000;
    QTest::newRow("single bytes") << 9000 << 1;
  }

  // Content handed over in order, piece after piece, gives the digest of the whole content.
  void orderedDigestEqualsTheWholeContents() {
    QFETCH(int, size);
    QFETCH(int, piece);
    QByteArray content(size, Qt::Uninitialized);
    QRandomGenerator random(size);
    for (char &c : content)
      c = static_cast<char>(random.bounded(256));
    XmlFile::TOrderedDigest digest;
    for (int from = 0; from < size; from += piece) {
      digest.Add(content.constData() + from, std::min(piece, size - from));
      digest.Add(content.constData() + from, 0);
    }
    QCOMPARE(digest.Value(), XmlFile::TContentDigest::Of(content.constData(), size));
  }
};

} // namespace

QTEST_GUILESS_MAIN(TestSaveBatches)
#include "tst_SaveBatches.moc"
