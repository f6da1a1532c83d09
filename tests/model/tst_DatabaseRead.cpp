// A database file is read in pieces on several threads once it is large; what is loaded, logged
// and raised is exactly what reading the file whole gives, whatever the file looks like. Every
// case here is read both ways, the pieces made as small as one event.
#include "u_Cathegories.h"
#include "u_FieldXml.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_XmlFile.h"

#include "Clock.h"
#include "Errors.h"
#include "TestFiles.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <random>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>";

const QByteArray Event1 = "<Field><TaskTime Year=\"2024\" Month=\"3\" Day=\"9\" Hour=\"14\"/>"
                          "<RepetitionActive>-1</RepetitionActive>"
                          "<RepetitionPeriodNumber>2</RepetitionPeriodNumber>"
                          "<RepetitionPeriodType>Days</RepetitionPeriodType>"
                          "<BeforeActive>-1</BeforeActive><BeforeType>Relative</BeforeType>"
                          "<BeforeRelativeNumber>15</BeforeRelativeNumber>"
                          "<BeforeRelativeType>Minutes</BeforeRelativeType>"
                          "<Cathegory>Pr&#xE1;ce</Cathegory>"
                          "<Description>Ud&#xE1;lost &#x010D;. 1\r\na &lt;dal&#x0161;&#xED;&gt;"
                          "</Description></Field>";
const QByteArray Event2 = "<Field>\n    <TaskTime Year=\"2024\" Month=\"1\" Day=\"2\"/>\n"
                          "    <RepetitionActive>0</RepetitionActive>\n"
                          "    <Cathegory>Pr&#xE1;ce</Cathegory>\n"
                          "    <Description>druh&#xE1;</Description>\n  </Field>";
const QByteArray Event3 = "<Field><TaskTime Year=\"2023\" Month=\"12\" Day=\"31\"/>"
                          "<RepetitionActive>0</RepetitionActive><Cathegory>Doma</Cathegory>"
                          "</Field>";

QByteArray Database(const QByteArray &content) {
  return Declaration + "\r\n<Fields>\r\n" + content + "\r\n</Fields>\r\n";
}

QString Time(TDateTime value) {
  return QString::number(value, 'g', 17);
}

// Everything a load leaves behind, as text: the events with every value in list order, the
// categories with their counts, the log, and what it raised.
QStringList Outcome(const QString &fileName) {
  QStringList out;
  SetLogSink([&out](const QString &module, const QString &location, const QString &text) {
    out << module + "|" + location + "|" + text;
  });
  TQvFiles project;
  TQvFile *database = project.Add();
  try {
    database->LoadFromFile(fileName);
  } catch (const Exception &e) {
    out << QStringLiteral("raised %1: %2").arg(typeid(e).name(), e.Message());
  }
  SetLogSink({});
  const TQvFields &fields = *project.Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    const TQvField &f = *fields.GetItem(i);
    QStringList items;
    for (int item = 0; item <= TQvFieldPeriodItems::MaxItem; ++item)
      if (f.RepetitionPeriodItems().Contains(item))
        items << QString::number(item);
    out << QStringList{QString::number(f.ID()),
                       QString::number(f.FileID()),
                       Time(f.TaskTime()),
                       QString::number(f.RepetitionPeriodNumber()),
                       QString::number(f.RepetitionPeriodType()),
                       QString::number(f.RepetitionPeriodItemsActive()),
                       items.join(','),
                       QString::number(f.RepetitionPeriodEndOfMonth()),
                       QString::number(f.RepetitionEndType()),
                       QString::number(f.RepetitionEndCount()),
                       Time(f.RepetitionEndTime()),
                       QString::number(f.BeforeActive()),
                       QString::number(f.BeforeType()),
                       Time(f.BeforeAbsoluteTime()),
                       QString::number(f.BeforeRelativeNumber()),
                       QString::number(f.BeforeRelativeType()),
                       QString::number(f.AfterActive()),
                       QString::number(f.AfterType()),
                       Time(f.AfterAbsoluteTime()),
                       QString::number(f.AfterRelativeNumber()),
                       QString::number(f.AfterRelativeType()),
                       Time(f.RemindTime()),
                       f.Cathegory(),
                       f.Description(),
                       QString::number(f.AutoShowDetails()),
                       QString::number(f.Reminded()),
                       QString::number(f.UserChangeDetailsVisibility()),
                       Time(f.LastUpdate())}
               .join(" | ");
  }
  for (int i = 0; i < fields.Cathegories()->Count(); ++i)
    out << QStringLiteral("category %1: %2")
               .arg(fields.Cathegories()->Items(i)->Text())
               .arg(fields.Cathegories()->Items(i)->Count());
  out << QStringLiteral("changed %1, load failed %2")
             .arg(database->Changed())
             .arg(database->LoadFailed());
  return out;
}

// How the file is read with pieces as small as can be: "N pieces" when it is cut and every piece
// parses alone, "N pieces, read whole" when a piece does not, "read whole" when it is not cut.
// The digest of the pieces must be that of the whole content.
QString WayOfReading(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("cannot open");
  XmlFile::TPieces pieces;
  XmlFile::TContentDigest digest(file.size());
  if (!XmlFile::CutIntoPieces(file, "Fields", "Field", 1, pieces, digest))
    return QStringLiteral("read whole");
  const QString cut = QStringLiteral("%1 pieces").arg(pieces.Count());
  if (!XmlFile::ParsePieces(
          file, pieces, 2, [](size_t, pugi::xml_node) {}, digest))
    return cut + QStringLiteral(", read whole");
  const QByteArray bytes = ReadAll(fileName);
  return digest.Value() == XmlFile::TContentDigest::Of(bytes.constData(), bytes.size())
             ? cut
             : cut + QStringLiteral(", another digest");
}

// What loading the file as a database and as a project raises as TError: its message, the same
// both ways; "" when neither raises it.
template <typename TError> QString ErrorOfBothLoads(const QString &fileName) {
  QStringList messages;
  TQvFiles project;
  for (const auto &load : {std::function<void()>([&] { project.Add()->LoadFromFile(fileName); }),
                           std::function<void()>([&] { project.LoadFromFile(fileName); })}) {
    try {
      load();
      messages << QString();
    } catch (const TError &e) {
      messages << e.Message();
    } catch (const EParserError &) {
      messages << QString();
    }
  }
  return messages.size() == 2 && messages[0] == messages[1] ? messages[0]
                                                            : messages.join(" / ") + " differ";
}

// The reader's error for a file that is no XML document.
QString NotXmlError(const QString &fileName) {
  return ErrorOfBothLoads<EJclSimpleXMLError>(fileName);
}

// The reader's error for a file it cannot open.
QString OpenError(const QString &fileName) {
  return ErrorOfBothLoads<EFOpenError>(fileName);
}

// How many bytes the process has read from files and pipes so far.
qint64 BytesRead() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly))
    return -1;
  for (QByteArray line = io.readLine(); !line.isEmpty(); line = io.readLine())
    if (line.startsWith("rchar:"))
      return line.mid(6).trimmed().toLongLong();
  return -1;
}

} // namespace

class TestDatabaseRead : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;

  QString Write(const QByteArray &bytes) {
    const QString name = FDir.filePath(QStringLiteral("db.kld"));
    WriteAll(name, bytes);
    return name;
  }

  // The file read whole and in pieces.
  void CompareBothWays(const QString &fileName) {
    FieldXml::SetReadPieceSize(FieldXml::DefaultReadPieceSize);
    const QStringList whole = Outcome(fileName);
    FieldXml::SetReadPieceSize(1);
    const QStringList inPieces = Outcome(fileName);
    FieldXml::SetReadPieceSize(FieldXml::DefaultReadPieceSize);
    QCOMPARE(inPieces, whole);
  }

private slots:
  void init() {
    Platform::SetClock([] { return QDateTime(QDate(2024, 5, 10), QTime(12, 0, 0, 250)); });
  }
  void cleanup() {
    Platform::SetClock({});
    FieldXml::SetReadPieceSize(FieldXml::DefaultReadPieceSize);
    XmlFile::SetReadableSize(0);
  }

  void sameAsWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("way");
    const QByteArray three = Event1 + "\r\n  " + Event2 + "\r\n  " + Event3;
    QTest::newRow("indented, CR LF") << Database("  " + three) << u"3 pieces"_s;
    QTest::newRow("no indentation, no line ends")
        << Declaration + "<Fields>" + Event1 + Event2 + Event3 + "</Fields>" << u"3 pieces"_s;
    QTest::newRow("LF line ends") << QByteArray(Database(three)).replace("\r\n", "\n")
                                  << u"3 pieces"_s;
    QTest::newRow("other elements, text and comments between")
        << Database(Event1 + "<Note>x</Note>text<!-- <Field> -->" + Event2 + "<FieldX/>" + Event3)
        << u"4 pieces, read whole"_s;
    QTest::newRow("other elements between events")
        << Database(Event1 + "<Note>x</Note>" + Event2 + "<FieldX/><Other/>" + Event3 + "<Last/>")
        << u"3 pieces"_s;
    QTest::newRow("equal task times out of order")
        << Database(Event2 + Event1 + QByteArray(Event2).replace("druh", "jin") + Event3 + Event1)
        << u"5 pieces"_s;
    QTest::newRow("empty and self-closing events")
        << Database("<Field/><Field></Field><Field >" + Event3.mid(7)) << u"3 pieces"_s;
    QTest::newRow("raw Latin-1 after the declaration")
        << Database("<Field><Description>\xe9\xe8</Description></Field>" + Event2) << u"2 pieces"_s;
    QTest::newRow("UTF-8 with a byte-order mark")
        << "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\"?><Fields>"
           "<Field><Description>\xc5\xa1</Description></Field>" +
               Event3 + "</Fields>"
        << u"2 pieces"_s;
    QTest::newRow("root with attributes and an epilogue")
        << Declaration + "<Fields Version=\"3\">" + Event1 + Event3 + "</Fields>\r\n<!-- end -->"
        << u"2 pieces"_s;
    QTest::newRow("an epilogue longer than the end that is looked at first")
        << Declaration + "<Fields>" + Event1 + Event3 + "</Fields>\r\n<!-- " +
               QByteArray(5000, 'x') + " -->"
        << u"2 pieces"_s;
    // Events the reader repairs and logs about are filled on the calling thread, where the log
    // names their file and ID.
    QTest::newRow("repetition without a period, warning beyond the calendar")
        << Database(Event1 +
                    "<Field><RepetitionActive>-1</RepetitionActive>"
                    "<RepetitionPeriodType>Never</RepetitionPeriodType></Field>" +
                    "<Field><TaskTime Year=\"2024\" Month=\"1\" Day=\"1\"/>"
                    "<BeforeActive>-1</BeforeActive><BeforeType>Relative</BeforeType>"
                    "<BeforeRelativeNumber>100000</BeforeRelativeNumber>"
                    "<BeforeRelativeType>Years</BeforeRelativeType></Field>" +
                    Event3)
        << u"4 pieces"_s;
    QTest::newRow("a character a file cannot hold")
        << Database(Event1 + "<Field><Description>a\x01b</Description></Field>" + Event2)
        << u"3 pieces"_s;
    // Shapes that are not cut, or whose pieces do not parse alone, are read whole.
    QTest::newRow("element before the first event")
        << Database("<Note/>" + Event1 + Event2) << u"read whole"_s;
    QTest::newRow("wrong root") << Declaration + "<Tasks>" + Event1 + Event2 + "</Tasks>"
                                << u"read whole"_s;
    QTest::newRow("no events") << Database("<Note/>") << u"read whole"_s;
    QTest::newRow("document type inside the root")
        << Database(Event1 + "<!DOCTYPE Fields>" + Event2) << u"2 pieces, read whole"_s;
    QTest::newRow("event tag inside a comment")
        << Database(Event1 + "<!-- x <Field> y -->") << u"2 pieces, read whole"_s;
    QTest::newRow("event tag inside an attribute")
        << Database(Event1 + "<Note a=\"<Field>\"/>" + Event2) << u"3 pieces, read whole"_s;
    QTest::newRow("events nested in an event")
        << Database("<Field><Sub>" + Event1 + "</Sub></Field>" + Event2)
        << u"3 pieces, read whole"_s;
    QTest::newRow("unclosed event")
        << Database(Event1 + "<Field><Description>" + Event2) << u"3 pieces, read whole"_s;
    QTest::newRow("root closed early")
        << Database(Event1 + "</Fields>" + Event2 + "<Fields>") << u"2 pieces, read whole"_s;
  }
  void sameAsWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, way);
    const QString name = Write(bytes);
    QCOMPARE(WayOfReading(name), way);
    CompareBothWays(name);
  }

  // A file whose first character after a byte-order mark and blanks is no '<' is no XML
  // document: it is refused with the reader's error for one. Blanks and a byte-order mark before
  // the document, in any width of characters the parser takes, are read as before.
  void onlyWhatBeginsAsXmlIsRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString none = u"No document element found (offset %1)"_s;
    QTest::newRow("text") << QByteArray("hello <Fields/>") << none.arg(0);
    QTest::newRow("blanks, then text") << QByteArray(" \r\n\tx<Fields/>") << none.arg(4);
    QTest::newRow("zeros") << QByteArray(64, '\0') << none.arg(0);
    QTest::newRow("empty") << QByteArray() << none.arg(0);
    QTest::newRow("blanks only") << QByteArray(" \r\n") << none.arg(3);
    QTest::newRow("byte-order mark, blank, text") << QByteArray("\xEF\xBB\xBF x") << none.arg(4);
    QTest::newRow("byte-order mark and blanks")
        << "\xEF\xBB\xBF \r\n" + Database(Event3) << QString();
    const auto utf16 = [](const char *text) -> QByteArray {
      return QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)
          .encode(QString::fromLatin1(text));
    };
    QTest::newRow("UTF-16 with a byte-order mark, blanks")
        << utf16("\r\n<Fields><Field><Description>x</Description></Field></Fields>") << QString();
    QTest::newRow("UTF-16, blank, text") << utf16(" x<Fields/>") << none.arg(4);
  }
  void onlyWhatBeginsAsXmlIsRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString name = Write(bytes);
    QCOMPARE(NotXmlError(name), error.isEmpty() ? error : name + ": " + error);
  }

  // A huge file of anything else, a sparse terabyte, is refused without being read: read whole,
  // it would not even fit in memory.
  void hugeFileOfAnythingElseIsNotRead() {
    const QString name = FDir.filePath(QStringLiteral("huge.kld"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (!file.resize(qint64(1) << 40))
      QSKIP("The file system takes no file this large");
    file.close();
    const qint64 before = BytesRead();
    QCOMPARE(NotXmlError(name), name + ": No document element found (offset 0)");
    if (before >= 0)
      QCOMPARE_LT(BytesRead() - before, 1 << 20);
    QFile::remove(name);
  }

  // A file larger than the program can hold is refused before anything of it is read, as a
  // database and as a project, whatever it begins with: a sparse terabyte that begins as either,
  // and a database one byte beyond a lowered limit. A database right at the limit is read, whole
  // and in pieces.
  void tooLargeFileIsRefusedUnread_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("refused");
    const QByteArray database = Database(Event1 + Event2 + Event3);
    const qint64 terabyte = qint64(1) << 40;
    QTest::newRow("a terabyte beginning as a database")
        << Declaration + "\r\n<Fields>\r\n  <Field>" << terabyte << qint64(0) << true;
    QTest::newRow("a terabyte beginning as a project")
        << Declaration + "\r\n<Files>\r\n  <File>" << terabyte << qint64(0) << true;
    QTest::newRow("at a lowered limit")
        << database << qint64(database.size()) << qint64(database.size()) << false;
    QTest::newRow("one byte beyond a lowered limit")
        << database << qint64(database.size()) << qint64(database.size() - 1) << true;
  }
  void tooLargeFileIsRefusedUnread() {
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, refused);
    const QString name = Write(head);
    if (!WriteSparse(name, head, size))
      QSKIP("The file system takes no file this large");
    XmlFile::SetReadableSize(limit);
    const QString expected =
        u"Cannot open file \"%1\". The file is too large: %2 bytes, more than the %3 bytes this "
        "computer can hold."_s.arg(name)
            .arg(size)
            .arg(XmlFile::ReadableSize());
    const qint64 read = BytesRead();
    const qint64 peak = PeakResidentBytes();
    const QString error = OpenError(name);
    QCOMPARE_LT(PeakResidentBytes() - peak, qint64(64) << 20);
    if (read >= 0 && refused)
      QCOMPARE_LT(BytesRead() - read, 1 << 20);
    if (!refused)
      CompareBothWays(name);
    QFile::remove(name);
    QCOMPARE(error, refused ? expected : QString());
  }

  // Thousands of events in pieces of a few events each, read on every core there is.
  void manyEventsOnSeveralThreads() {
    std::mt19937 random(20240510);
    QTemporaryDir dir;
    TQvFiles project;
    TQvFile *database = project.Add();
    database->SetFileName(dir.filePath("many.kld"));
    for (int i = 0; i < 3000; ++i) {
      TQvField *f = project.Fields()->Add();
      f->SetFileID(database->ID());
      f->SetTaskTime(DateTime::EncodeDate(2024, 1, 1) +
                     static_cast<double>(random() % 100000) / 97);
      f->SetRepetitionPeriodType(static_cast<TQvFieldPeriodType>(random() % 7));
      f->SetRepetitionActive(random() % 2);
      f->SetBeforeActive(i % 3 == 0);
      f->SetBeforeRelativeNumber(static_cast<int>(random() % 90));
      f->SetBeforeRelativeType(qvfptMinutes);
      f->SetCathegory(QStringLiteral("Kategorie %1").arg(random() % 20));
      f->SetDescription(QStringLiteral("Událost %1\r\n„řádek“ <%2>").arg(i).arg(random()));
    }
    const quint64 written =
        FieldXml::SaveToFile(*project.Fields(), database->FileName(), database->ID());
    FieldXml::SetReadPieceSize(4096);
    const QStringList inPieces = Outcome(database->FileName());
    FieldXml::TDatabaseRead read;
    FieldXml::ReadDocument(read, database->FileName());
    QVERIFY(!read.Pieces.empty());
    QCOMPARE(read.Digest, written);
    FieldXml::SetReadPieceSize(FieldXml::DefaultReadPieceSize);
    const QStringList whole = Outcome(database->FileName());
    QCOMPARE(inPieces.size(), whole.size());
    QCOMPARE(inPieces, whole);
    XmlFile::TDocument document;
    XmlFile::Load(document, database->FileName());
    QCOMPARE(document.Digest, written);
  }
};

QTEST_GUILESS_MAIN(TestDatabaseRead)
#include "tst_DatabaseRead.moc"
