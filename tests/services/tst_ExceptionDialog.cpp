/*
 * Drives the window that reports uncaught errors: its text and stack list, the log, mail and
 * clipboard, its layout, and what happens when a second error comes or the program is ended from
 * it. Most tests give a ReportAnswerer a function, raise an error through RaiseAndReport and copy
 * what they need out of the window, which is gone when that call returns; the checks then run on
 * the copies. The tests share one temporary home folder and one log file, which init and cleanup
 * reset along with handlers and hooks. Ending the program cannot be tested in the same process, so
 * the executable starts itself again as a child.
 */
#include "Errors.h"
#include "HeldFiles.h"
#include "MessageBox.h"
#include "OpenerStandIn.h"
#include "ReportAnswerer.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "UrlOpener.h"
#include "ostrix_config.h"
#include "u_ExceptionDialog.h"
#include "u_LinkLabel.h"
#include "u_QvFileLib.h"
#include "u_WebRoutines.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>
#include <stdexcept>

namespace {

const TDateTime T0 = DateTime::EncodeDateTime(2010, 10, 25, 14, 5, 0, 0);
// The text is padded to the stamp width less 4, so to 96 for the default of 100. The closing note
// comes after the padding, which makes this line longer than the lines of equals signs around it.
const QString Stamp = QStringLiteral("= ") +
                      QStringLiteral("25.10.2010 14:05:00").leftJustified(96) +
                      QStringLiteral(" [ASC Time Order :o)] =");

// Raises the error and reports it from the catch block, as the application's guard does.
void RaiseAndReport(const std::exception &AError) {
  try {
    throw AError;
  } catch (const std::exception &) {
    // The throw copies AError by its declared type, std::exception, so the caught object has lost
    // the real class and message. The original is passed on, and the report can name both.
    ShowUncaughtException(AError);
  }
}

// Errors raised a few calls below the handler that reports them, which has long left those
// calls when it reports.
[[gnu::noinline]] void RaiseProgramError() {
  throw EFOpenError(QStringLiteral("Cannot open"));
}
// Not inlined, like the functions around it: the stack tests look for these names, and a function
// merged into its caller would have no frame to be listed.
[[gnu::noinline]] void RaiseLibraryError() {
  throw std::runtime_error("library failure");
}
[[gnu::noinline]] void CallThatRaises(void (*ARaise)()) {
  ARaise();
  // A statement after the call keeps it from becoming a tail call, which would drop this
  // function's frame from the stack.
  std::fprintf(stderr, "not reached\n");
}
// The error is caught one level above CallThatRaises, so the inner frames are already unwound when
// the report is made. Only a stack stored with the error can still name them, which is what tells
// the two rows of the stack test apart.
[[gnu::noinline]] void ReportWhatTheCallRaises(void (*ARaise)()) {
  try {
    CallThatRaises(ARaise);
  } catch (const std::exception &e) {
    ShowUncaughtException(e);
  }
}

// Clicks the link of the label whose parameter is AParam, as the user would.
bool ClickLink(TQvLinkLabel *ALabel, const QString &AParam) {
  // Goes by the link's target, not by its shown text. The result is false when there is no such
  // link, so a test can fail on it instead of passing without a click.
  const auto &elements = ALabel->Elements();
  for (int i = 0; i < elements.size(); ++i)
    if (elements[i].Kind == TLinkLabel::TLinkKind::Link && elements[i].Target == AParam) {
      // The index counts all elements of the label, plain text included, not just its links.
      ALabel->ClickElement(i);
      return true;
    }
  return false;
}

// A file that cannot be opened gives an empty list. Text that ends in CR LF gives an empty last
// string, which the tests count as a line.
QStringList ReadLog(const QString &AFileName) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // The log carries no byte-order mark, so the encoding has to be named here.
  QStringDecoder decoder(QStringConverter::Utf16LE);
  const QString text = decoder(file.readAll());
  return text.split(QStringLiteral("\r\n"));
}

// The test program run again as a child that reports an error from a nested event loop and ends
// the program with "Terminate": after the details are built, or at once, before them.
const char *const TerminateChild = "--terminate-child";

int RunTerminateChild(const QString &AWhen) {
  InitAppInfo();
  InstallExceptionDialog();
  // Written to a pipe, the line sits in stdout's buffer until something flushes it.
  ExceptionDialogHideHook = [] { std::printf("window closed\n"); };
  const auto terminate = [](TExceptionDialog *D) {
    D->findChild<QPushButton *>(QStringLiteral("cmdTerminate"))->click();
  };
  // Declared outside the branch, because the answerer has to live until the nested loop has run.
  std::unique_ptr<ReportAnswerer> answerer;
  if (AWhen == QLatin1String("at once"))
    ExceptionDialogShowHook = [terminate] {
      // Queued, so the click comes from an event loop and not from inside the hook.
      QMetaObject::invokeMethod(
          ExceptionDialog, [terminate] { terminate(ExceptionDialog); }, Qt::QueuedConnection);
    };
  else
    answerer = std::make_unique<ReportAnswerer>(terminate);
  QEventLoop nested;
  // The timer fires inside nested.exec(), so the error is reported with this loop still on the
  // stack beneath the window's own.
  QTimer::singleShot(0, &nested, [&nested] {
    RaiseAndReport(Exception(QStringLiteral("Nested")));
    nested.quit();
  });
  nested.exec();
  // Reached only if "Terminate" lets the loop return. The parent then sees a second line and exit
  // code 0, and fails on both.
  std::printf("went on\n");
  return 0;
}

} // namespace

class TestExceptionDialog : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void reportLinesOfAKnownError();
  void stackListIsTheStackOfTheRaise_data();
  void stackListIsTheStackOfTheRaise();
  void messageIsShownWithOneDot_data();
  void messageIsShownWithOneDot();
  void everyReportIsAppendedToTheLog();
  void logStampWidth_data();
  void logStampWidth();
  void logWritesLinesTrimmedAndSkipsAClosedFile();
  void unwritableLogIsSkippedSilently();
  void logLeadingToAHeldFileIsSkipped();
  void logWithoutADocumentsFolder_data();
  void logWithoutADocumentsFolder();
  void mailGoesToSupportWithTheReport();
  void mailWithoutAMailProgramIsTold_data();
  void mailWithoutAMailProgramIsTold();
  void helpLinksAndCopying();
  void detailsShowAndHide();
  void collapsedShowsTheWholeHelpAndExpandedTheReport();
  void detailsStayOnTheScreen_data();
  void detailsStayOnTheScreen();
  void secondErrorWhileShownGoesToThePlainBox();
  void withoutTheWindowErrorsGoToThePlainBox();
  void terminateEndsTheProgramFromANestedLoop_data();
  void terminateEndsTheProgramFromANestedLoop();

private:
  // The home folder of the whole run, child processes included; it is deleted together with the
  // test object.
  QTemporaryDir FHome;
  QString FLogFile;
  // What the plain message box was asked to show during the current test. The handler set in init
  // answers with OK, so no real box opens; an empty list means that the user was told nothing this
  // way.
  QList<Platform::TMessageRequest> FBoxes;
  // One show and one hide are expected for each report, be it in the window or in the plain box.
  // An error that comes while the window is open adds none.
  int FShowHooks = 0;
  int FHideHooks = 0;
};

void TestExceptionDialog::initTestCase() {
  QVERIFY(FHome.isValid());
  // Set before InitAppInfo and before a path is asked for, so the log lands in the temporary
  // folder and not in the home of whoever runs the tests.
  qputenv("HOME", FHome.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (FHome.path() + QStringLiteral("/config")).toLocal8Bit());
  QVERIFY(QDir(FHome.path()).mkpath(QStringLiteral("Documents")));
  InitAppInfo();
  FLogFile = FHome.path() + QStringLiteral("/Documents/tst_ExceptionDialog.Error.log");
  // The log is named after the executable. The tests read FLogFile, so a difference has to show
  // here and not as an empty log in each of them.
  QCOMPARE(TSimpleExceptionLog::DefaultLogFileName(), FLogFile);
  InstallExceptionDialog();
}

void TestExceptionDialog::init() {
  // Reports are appended, so a leftover log would shift the line positions that the tests count
  // from the top.
  QFile::remove(FLogFile);
  Platform::SetApplicationTitle(QStringLiteral("Quorvan Kolibrant"));
  FBoxes.clear();
  Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &ARequest) {
    FBoxes << ARequest;
    return Platform::TMsgResult::OK;
  });
  FShowHooks = FHideHooks = 0;
  ExceptionDialogShowHook = [this] { ++FShowHooks; };
  ExceptionDialogHideHook = [this] { ++FHideHooks; };
}

void TestExceptionDialog::cleanup() {
  Platform::SetMessageBoxHandler(nullptr);
  // A test's handler can refer to its local variables, which no longer exist when cleanup runs.
  Platform::SetUrlOpenHandler(nullptr);
  ExceptionDialogShowHook = nullptr;
  ExceptionDialogHideHook = nullptr;
  // Brings the window back after withoutTheWindowErrorsGoToThePlainBox, which switches it off.
  InstallExceptionDialog();
}

void TestExceptionDialog::reportLinesOfAKnownError() {
  TestClock clock(T0);
  QStringList lines;
  QString report, shownMessage, caption;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    lines = D->ReportLines();
    report = D->ReportAsText();
    caption = D->windowTitle();
    shownMessage = D->findChild<QPlainTextEdit *>(QStringLiteral("TextLabel"))->toPlainText();
  });
  RaiseAndReport(EParserError(QStringLiteral("Bad file\nsecond line")));
  // Checked first: had no window come up, the indexing below would run past the end of an empty
  // list.
  QCOMPARE(answerer.Shown, 1);
  QCOMPARE(caption, QStringLiteral("Quorvan Kolibrant - Application Error"));
  // The message has no closing dot, so one is added after its last line.
  QCOMPARE(shownMessage, QStringLiteral("Bad file\nsecond line."));
  const QString separator(100, QLatin1Char('-'));
  // The message takes two lines here, so the class stands at 5, the address at 6 and the separator
  // at 7. A message of one line would move all that follows up by one.
  QCOMPARE(
      lines.mid(0, 6),
      (QStringList{
          QStringLiteral("Application title: Quorvan Kolibrant"),
          QStringLiteral("Application executable: tst_ExceptionDialog"),
          QStringLiteral("Application version: " OSTRIX_VERSION_STRING " - " OSTRIX_VERSION_STRING),
          QStringLiteral("Error description: Bad file"), QStringLiteral("second line."),
          QStringLiteral("Exception class: EParserError")}));
  QVERIFY(lines[6].startsWith(QStringLiteral("Exception address: ")));
  QCOMPARE(lines[7], separator);
  // The sections follow in their order, each closed by a separator line.
  QCOMPARE(lines[8], QStringLiteral("Stack list, generated 25.10.2010 14:05:00"));
  const qsizetype system = lines.indexOf(QRegularExpression(QStringLiteral("System   : .*")));
  // This also catches -1, the result when no such line exists.
  QVERIFY(system > 9);
  QCOMPARE(lines[system - 1], separator);
  QVERIFY(lines[system + 1].startsWith(QStringLiteral("Processor: ")));
  QVERIFY(lines[system + 2].startsWith(QStringLiteral("Display  : ")));
  QCOMPARE(lines[system + 3], separator);
  QCOMPARE(lines[system + 4], QStringLiteral("List of loaded modules:"));
  // The module list has to hold both kinds of entry: one with the program's own version and one
  // without version information.
  QVERIFY(lines.contains(
      QStringLiteral("           " OSTRIX_VERSION_STRING " - " OSTRIX_VERSION_STRING)));
  QVERIFY(lines.contains(QStringLiteral("           (no version info)")));
  QCOMPARE(lines.last(), separator);
  // The stack is the one of the error's raise: here, where the test made it.
  QVERIFY(lines.mid(9, system - 10)
              .join(QLatin1Char('\n'))
              .contains(QStringLiteral("reportLinesOfAKnownError")));
  QCOMPARE(report, QStringLiteral("[PLEASE ADD YOUR DESCRIPTION WHAT CAUSED THE ERROR HERE]\r\n"
                                  "[Please include the description of steps you made that have "
                                  "caused the error, in what particular situation (conditions) "
                                  "the described error occured, program status, attach error "
                                  "creating data and as many information as you find useful. "
                                  "Thank you for your helpfulness.]\r\n\r\n\r\n") +
                       lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  QCOMPARE(FShowHooks, 1);
  QCOMPARE(FHideHooks, 1);
  // ExceptionDialog points to the window only while it is up.
  QVERIFY(!ExceptionDialog);
}

// The program's own error shows where it was raised, innermost first, down to the handler; an
// error of a library, which brings no stack, shows the handler's.
void TestExceptionDialog::stackListIsTheStackOfTheRaise_data() {
  QTest::addColumn<bool>("programError");
  QTest::addColumn<QString>("firstFrame");
  QTest::newRow("program error") << true << QStringLiteral("RaiseProgramError");
  QTest::newRow("library error") << false << QStringLiteral("ReportWhatTheCallRaises");
}

void TestExceptionDialog::stackListIsTheStackOfTheRaise() {
  QFETCH(bool, programError);
  QFETCH(QString, firstFrame);
  QStringList lines;
  ReportAnswerer answerer([&](TExceptionDialog *D) { lines = D->ReportLines(); });
  ReportWhatTheCallRaises(programError ? RaiseProgramError : RaiseLibraryError);
  QCOMPARE(answerer.Shown, 1);
  const qsizetype start =
      lines.indexOf(QRegularExpression(QStringLiteral("Stack list, generated .*")));
  QVERIFY(start > 0);
  // The search begins at the heading, because an equal separator line also stands above it. The
  // stack is what lies between the two, without either of them.
  const qsizetype end = lines.indexOf(QString(100, QLatin1Char('-')), start);
  const QStringList stack = lines.mid(start + 1, end - start - 1);
  // Gives the position of the first stack line that contains the name, or -1. A smaller position
  // is a call further in.
  const auto at = [&stack](const QString &AName) {
    for (qsizetype i = 0; i < stack.size(); ++i)
      if (stack[i].contains(AName))
        return i;
    return qsizetype(-1);
  };
  QVERIFY2(at(firstFrame) >= 0, qPrintable(stack.join(QLatin1Char('\n'))));
  // For the library error this frame has to be absent: it was already unwound when the handler's
  // stack was taken.
  QCOMPARE(at(QStringLiteral("CallThatRaises")) >= 0, programError);
  if (programError) {
    QVERIFY(at(QStringLiteral("RaiseProgramError")) < at(QStringLiteral("CallThatRaises")));
    QVERIFY(at(QStringLiteral("CallThatRaises")) < at(QStringLiteral("ReportWhatTheCallRaises")));
    // Innermost first: the raising function, not the error's own making.
    QVERIFY(stack.first().contains(QStringLiteral("RaiseProgramError")));
  }
}

void TestExceptionDialog::messageIsShownWithOneDot_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("described");
  QTest::newRow("with dot") << "Ends here."
                            << QStringList{QStringLiteral("Error description: Ends here.")};
  QTest::newRow("without dot") << "No dot"
                               << QStringList{QStringLiteral("Error description: No dot.")};
  // An empty message still gets its dot.
  QTest::newRow("empty") << "" << QStringList{QStringLiteral("Error description: .")};
  QTest::newRow("CR LF") << "a\r\nb" << QStringList{QStringLiteral("Error description: a"), "b."};
}

void TestExceptionDialog::messageIsShownWithOneDot() {
  QFETCH(QString, message);
  QFETCH(QStringList, described);
  QStringList lines;
  ReportAnswerer answerer([&](TExceptionDialog *D) { lines = D->ReportLines(); });
  RaiseAndReport(std::runtime_error(message.toStdString()));
  QCOMPARE(lines.mid(3, described.size()), described);
  QCOMPARE(lines[3 + described.size()], QStringLiteral("Exception class: std::runtime_error"));
}

void TestExceptionDialog::everyReportIsAppendedToTheLog() {
  TestClock clock(T0);
  QStringList first, second;
  {
    ReportAnswerer answerer([&](TExceptionDialog *D) { first = D->ReportLines(); });
    RaiseAndReport(Exception(QStringLiteral("First")));
  }
  {
    ReportAnswerer answerer([&](TExceptionDialog *D) { second = D->ReportLines(); });
    RaiseAndReport(Exception(QStringLiteral("Second")));
  }
  const QStringList log = ReadLog(FLogFile);
  const QString equals(100, QLatin1Char('='));
  // A new file starts with the stamp block; later entries with an empty line.
  QCOMPARE(log.mid(0, 3), (QStringList{equals, Stamp, equals}));
  QVERIFY(log[3].startsWith(QStringLiteral("[PLEASE ADD YOUR DESCRIPTION")));
  QVERIFY(log[4].startsWith(QStringLiteral("[Please include")));
  QCOMPARE(log.mid(5, 2), (QStringList{QString(), QString()}));
  QCOMPARE(log.mid(7, first.size()), first);
  // The second entry opens with an empty line. With three lines of stamp and four of introduction,
  // its report starts 8 lines further on.
  const qsizetype next = 7 + first.size();
  QCOMPARE(log.mid(next, 4), (QStringList{QString(), equals, Stamp, equals}));
  QCOMPARE(log.mid(next + 8, second.size()), second);
  // The one added at the end is the empty string after the last CR LF.
  QCOMPARE(log.size(), next + 8 + second.size() + 1);
  QCOMPARE(log.last(), QString());
}

void TestExceptionDialog::logStampWidth_data() {
  QTest::addColumn<int>("requested");
  QTest::addColumn<int>("width");
  // 0 asks for the default width of 100; other values below 20, negative ones too, are raised to
  // 20.
  QTest::newRow("0 means 100") << 0 << 100;
  QTest::newRow("5 becomes 20") << 5 << 20;
  QTest::newRow("negative becomes 20") << -3 << 20;
  QTest::newRow("21 stays") << 21 << 21;
}

void TestExceptionDialog::logStampWidth() {
  QFETCH(int, requested);
  QFETCH(int, width);
  TestClock clock(DateTime::EncodeDateTime(2010, 10, 25, 0, 0, 0, 0));
  TSimpleExceptionLog log(FLogFile);
  // No OpenLog is needed before this call, unlike for Write, whose text is dropped while the log
  // is closed.
  log.WriteStamp(requested);
  log.CloseLog();
  // The middle line pads the date to the width less 4, for example to 16 columns for a width of
  // 20.
  const QString equals(width, QLatin1Char('='));
  // Exactly at midnight the date stands alone.
  QCOMPARE(
      ReadLog(FLogFile),
      (QStringList{equals,
                   QStringLiteral("= ") + QStringLiteral("25.10.2010").leftJustified(width - 4) +
                       QStringLiteral(" [ASC Time Order :o)] ="),
                   equals, QString()}));
}

void TestExceptionDialog::logWritesLinesTrimmedAndSkipsAClosedFile() {
  TSimpleExceptionLog log(FLogFile);
  // The text is dropped and not kept for later: it is missing from the file, although the same
  // object writes to it afterwards.
  log.Write(QStringLiteral("never written"));
  QVERIFY(!log.LogOpen());
  log.OpenLog();
  QVERIFY(log.LogOpen());
  // The 2 indents each line by two blanks. CR LF, a lone CR and a lone LF each end a line; the
  // blanks and the tab after "one" are cut, while the empty line keeps its indent. The CR LF at
  // the end adds no further line.
  log.Write(QStringLiteral("one  \t\r\n\r\nthree\rfour\nfive\r\n"), 2);
  // The empty last item adds no line either; the empty string expected after "six" is only what
  // follows the final CR LF.
  log.Write(QStringList{QStringLiteral("six "), QString()});
  log.CloseLog();
  QVERIFY(!log.LogOpen());
  QCOMPARE(ReadLog(FLogFile),
           (QStringList{QStringLiteral("  one"), QStringLiteral("  "), QStringLiteral("  three"),
                        QStringLiteral("  four"), QStringLiteral("  five"), QStringLiteral("six"),
                        QString()}));
  // Read as raw bytes, because the decoder in ReadLog would swallow a byte-order mark. The first
  // four bytes are the two blanks of the indent.
  QFile raw(FLogFile);
  QVERIFY(raw.open(QIODevice::ReadOnly));
  // UTF-16 little-endian without a byte-order mark.
  QCOMPARE(raw.read(4), QByteArray("\x20\x00\x20\x00", 4));
}

void TestExceptionDialog::unwritableLogIsSkippedSilently() {
  // A folder where the file should be: it cannot be opened for writing.
  QVERIFY(QDir().mkpath(FLogFile));
  bool built = false;
  ReportAnswerer answerer([&](TExceptionDialog *D) { built = !D->ReportLines().isEmpty(); });
  RaiseAndReport(Exception(QStringLiteral("No log")));
  // Removed before the checks, which can leave the function early. QFile::remove in init cannot
  // delete a folder, so the following tests would find no usable log.
  QVERIFY(QDir().rmdir(FLogFile));
  QVERIFY(built);
  // The failed log is not announced to the user either.
  QVERIFY(FBoxes.isEmpty());
}

// A log name that leads to a file the program holds (a database of the open project) costs the
// report its entry in the log, not the report: the database keeps its bytes.
void TestExceptionDialog::logLeadingToAHeldFileIsSkipped() {
  const QString database = FHome.path() + QStringLiteral("/db.kld");
  WriteAll(database, "<database/>");
  // Announces the database as held for as long as this object lives, so it has to be there when
  // the error is raised.
  const Platform::THeldFiles project([&] {
    return std::vector{Platform::THeldFile{database, this, Platform::THeldFileKind::Database}};
  });
  // With the link in place of the log, a plain open by name would write the report into the
  // database.
  QVERIFY(QFile::link(database, FLogFile));
  bool built = false;
  ReportAnswerer answerer([&](TExceptionDialog *D) { built = !D->ReportLines().isEmpty(); });
  RaiseAndReport(Exception(QStringLiteral("Held")));
  // This deletes the link and not the database behind it.
  QVERIFY(QFile::remove(FLogFile));
  QVERIFY(built);
  QCOMPARE(ReadAll(database), QByteArray("<database/>"));
  QVERIFY(FBoxes.isEmpty());
}

// A missing documents folder is made for the log; where none can be made, the log goes to the
// home folder.
void TestExceptionDialog::logWithoutADocumentsFolder_data() {
  QTest::addColumn<bool>("blocked");
  QTest::addColumn<QString>("folder");
  QTest::newRow("missing") << false << QStringLiteral("/Documents");
  QTest::newRow("cannot be made") << true << QString();
}

void TestExceptionDialog::logWithoutADocumentsFolder() {
  QFETCH(bool, blocked);
  QFETCH(QString, folder);
  const QString documents = FHome.path() + QStringLiteral("/Documents");
  QVERIFY(QDir(documents).removeRecursively());
  // A plain file named Documents stands in the way, so a folder of that name cannot be made.
  if (blocked) {
    QFile file(documents);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  const QString expected = FHome.path() + folder + QStringLiteral("/tst_ExceptionDialog.Error.log");
  {
    ReportAnswerer answerer(nullptr);
    RaiseAndReport(Exception(QStringLiteral("Where")));
  }
  // The log is read into memory and the home folder put in order before the last check, so a
  // failure there does not spoil the tests that follow.
  const QStringList log = ReadLog(expected);
  QFile::remove(expected);
  // In the blocked row this removes the plain file, without which the mkpath below would fail.
  QFile::remove(documents);
  QVERIFY(QDir(FHome.path()).mkpath(QStringLiteral("Documents")));
  QVERIFY(log.contains(QStringLiteral("Error description: Where.")));
}

void TestExceptionDialog::mailGoesToSupportWithTheReport() {
  QList<QUrl> opened;
  Platform::SetUrlOpenHandler([&](const QUrl &AUrl) {
    opened << AUrl;
    return true;
  });
  // The ampersand in the title has to arrive encoded; left as it is, it would end the subject and
  // begin a new key.
  Platform::SetApplicationTitle(QStringLiteral("(3) Quorvan & Kolibrant"));
  QString report;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    report = D->ReportAsText();
    D->findChild<QPushButton *>(QStringLiteral("cmdSendEmail"))->click();
  });
  // An error text that tries to add a recipient and an attachment of its own.
  RaiseAndReport(Exception(QStringLiteral("x&to=evil@x.example&attach=/etc/passwd?cc=a#b")));
  QCOMPARE(opened.size(), 1);
  const QUrl url = opened[0];
  QCOMPARE(url.scheme(), QStringLiteral("mailto"));
  QCOMPARE(url.path(), QStringLiteral(OSTRIX_SUPPORT_EMAIL));
  // A # taken over unencoded from the error text would start a fragment and cut the body short.
  QVERIFY(url.fragment().isEmpty());
  const QUrlQuery query(url);
  QStringList keys;
  for (const auto &item : query.queryItems())
    keys << item.first;
  // Exactly these two keys show that the "&to=" and "&attach=" of the error text stayed part of
  // the body.
  QCOMPARE(keys, (QStringList{QStringLiteral("subject"), QStringLiteral("body")}));
  QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
           QStringLiteral("[AUTO SEND ERROR] (3) Quorvan & Kolibrant"));
  QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), report);
}

// The mail program is the desktop's: when it cannot be started, the window says so while it is
// still open, and how the report reaches the address anyway.
void TestExceptionDialog::mailWithoutAMailProgramIsTold_data() {
  QTest::addColumn<int>("exitStatus");
  QTest::addColumn<bool>("told");
  QTest::newRow("mail program opened") << 0 << false;
  QTest::newRow("no mail program") << 3 << true;
}

void TestExceptionDialog::mailWithoutAMailProgramIsTold() {
  QFETCH(int, exitStatus);
  QFETCH(bool, told);
  OpenerStandIn opener(exitStatus);
  bool openerEnded = false;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    D->findChild<QPushButton *>(QStringLiteral("cmdSendEmail"))->click();
    // Waits while the window is still open. qWaitFor keeps handling events, so the end of the
    // opener can be noticed and the box raised before the window closes.
    openerEnded = QTest::qWaitFor([] { return !OpenerStandIn::Running(); });
  });
  RaiseAndReport(Exception(QStringLiteral("Where.")));
  QVERIFY(openerEnded);
  QCOMPARE(opener.Arguments().size(), 1);
  QVERIFY(opener.Arguments()[0].startsWith(QStringLiteral("mailto:" OSTRIX_SUPPORT_EMAIL "?")));
  // Status 0 counts as opened and brings no box; the 3 of the second row brings exactly one.
  QCOMPARE(FBoxes.size(), told ? 1 : 0);
  if (told)
    QCOMPARE(FBoxes[0].Text,
             QStringLiteral("Your e-mail client could not be opened. Please copy "
                            "the report to the clipboard and send it to " OSTRIX_SUPPORT_EMAIL
                            "."));
}

void TestExceptionDialog::helpLinksAndCopying() {
  QList<QUrl> opened;
  Platform::SetUrlOpenHandler([&](const QUrl &AUrl) {
    opened << AUrl;
    return true;
  });
  QString report, help, helpShown;
  QStringList mailLinks;
  bool detailsAfterLink = false, allClicked = true;
  QStringList clipboards;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    report = D->ReportAsText();
    auto *lblHelp = D->findChild<TQvLinkLabel *>(QStringLiteral("lblHelp"));
    help = lblHelp->Caption();
    helpShown = lblHelp->text();
    for (const auto &element : lblHelp->Elements())
      if (element.Target == QLatin1String("SendEmail"))
        mailLinks << element.Text;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text goes onto the clipboard before an action, so a copy that did not happen shows
    // up as "before".
    clipboard->setText(QStringLiteral("before"));
    // A link the window does not know does nothing.
    lblHelp->OnLinkClick(9, QStringLiteral("?"), QStringLiteral("Unknown"));
    clipboards << clipboard->text();
    // This link does two things: it opens the details and copies the report, as the second entry
    // in clipboards shows.
    allClicked &= ClickLink(lblHelp, QStringLiteral("Details"));
    detailsAfterLink = D->DetailsVisible();
    clipboards << clipboard->text();
    clipboard->setText(QStringLiteral("before"));
    allClicked &= ClickLink(D->findChild<TQvLinkLabel *>(QStringLiteral("lblDetailsTitle")),
                            QStringLiteral("CopyToClipboard"));
    clipboards << clipboard->text();
    clipboard->setText(QStringLiteral("before"));
    // The key goes to the OK button, which has no text of its own to copy, so the window has to
    // supply the report.
    QTest::keyClick(D->findChild<QPushButton *>(QStringLiteral("OkBtn")), Qt::Key_C,
                    Qt::ControlModifier);
    clipboards << clipboard->text();
    allClicked &= ClickLink(lblHelp, QStringLiteral("SendEmail"));
  });
  RaiseAndReport(Exception(QStringLiteral("Links")));
  QVERIFY(allClicked);
  QCOMPARE(mailLinks, QStringList{QStringLiteral(OSTRIX_SUPPORT_EMAIL)});
  QVERIFY(!help.contains(QStringLiteral("{EMAIL}")));
  // The paragraph and the bold lines are the label's formatting, never text of their own.
  QVERIFY(help.contains(QStringLiteral("<p>")));
  // An escaped bracket in the shown text would mean that the label took a tag for plain text.
  QVERIFY(!helpShown.contains(QStringLiteral("&lt;")));
  QVERIFY(detailsAfterLink);
  QCOMPARE(clipboards, (QStringList{QStringLiteral("before"), report, report, report}));
  QCOMPARE(opened.size(), 1);
}

void TestExceptionDialog::detailsShowAndHide() {
  QStringList captions;
  QList<bool> memoShown;
  int collapsedMin = 0, collapsedMax = 0, expandedMin = 0;
  bool maximizedShowsDetails = false;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    auto *button = D->findChild<QPushButton *>(QStringLiteral("DetailsBtn"));
    auto *memo = D->findChild<QPlainTextEdit *>(QStringLiteral("DetailsMemo"));
    captions << button->text();
    memoShown << (memo->isVisible() && memo->isEnabled());
    collapsedMin = D->minimumHeight();
    collapsedMax = D->maximumHeight();
    button->click();
    captions << button->text();
    memoShown << (memo->isVisible() && memo->isEnabled());
    expandedMin = D->minimumHeight();
    button->click();
    captions << button->text();
    memoShown << (memo->isVisible() && memo->isEnabled());
    // The last click has hidden the details again, so if they are visible now, maximizing has
    // opened them.
    D->setWindowState(Qt::WindowMaximized);
    maximizedShowsDetails = D->DetailsVisible();
  });
  RaiseAndReport(Exception(QStringLiteral("Details")));
  QCOMPARE(captions, (QStringList{QStringLiteral("&Details >>"), QStringLiteral("<< &Details"),
                                  QStringLiteral("&Details >>")}));
  QCOMPARE(memoShown, (QList<bool>{false, true, false}));
  // Equal limits fix the height of the collapsed window; expanded, the minimum grows by 100
  // pixels.
  QCOMPARE(collapsedMin, collapsedMax);
  QCOMPARE(expandedMin, collapsedMin + 100);
  QVERIFY(maximizedShowsDetails);
}

// Collapsed, the window ends below the help text's last line, also once it is widened; expanded,
// the report box takes the room.
void TestExceptionDialog::collapsedShowsTheWholeHelpAndExpandedTheReport() {
  QList<bool> helpWhole;
  int reportLines = 0;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    auto *help = D->findChild<QLabel *>(QStringLiteral("lblHelp"));
    // The help is whole when the label lies within the window and is as high as its wrapped text
    // needs at the current width. mapTo brings the label's corner into the window's coordinates,
    // in which rect() is given.
    const auto whole = [D, help] {
      const QRect area(help->mapTo(D, QPoint()), help->size());
      return D->rect().contains(area) && help->height() >= help->heightForWidth(help->width());
    };
    helpWhole << whole();
    // A wider label wraps into fewer lines, so the height it needs can change with the width.
    D->resize(D->width() + 150, D->height());
    // A layout otherwise settles on a later event; activating it applies the new sizes before they
    // are measured.
    D->layout()->activate();
    helpWhole << whole();
    D->findChild<QPushButton *>(QStringLiteral("DetailsBtn"))->click();
    D->layout()->activate();
    auto *memo = D->findChild<QPlainTextEdit *>(QStringLiteral("DetailsMemo"));
    // The visible height divided by the line spacing is the number of report lines that can be
    // seen, whatever the font size.
    reportLines = memo->viewport()->height() / memo->fontMetrics().lineSpacing();
  });
  RaiseAndReport(Exception(QStringLiteral("Sizes")));
  QCOMPARE(helpWhole, (QList<bool>{true, true}));
  QVERIFY2(reportLines >= 12, qPrintable(QString::number(reportLines)));
}

void TestExceptionDialog::detailsStayOnTheScreen_data() {
  QTest::addColumn<int>("roomBelow"); // pixels between the collapsed window and the screen's end
  QTest::newRow("at the bottom") << 0;
  QTest::newRow("a little above it") << 40;
  QTest::newRow("in the middle") << 200;
}

// Expanded wherever it stands, the window ends within the screen's usable area, whole, with
// the report given its room.
void TestExceptionDialog::detailsStayOnTheScreen() {
  QFETCH(int, roomBelow);
  QRect available;
  QRect expanded;
  int reportLines = 0;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    available = D->screen()->availableGeometry();
    // The frame counts with its title bar, so with a roomBelow of 40 the collapsed window ends
    // about 40 pixels above the bottom of the usable area.
    const int top = available.bottom() - roomBelow - D->frameGeometry().height();
    // On a screen too low for that, the window starts at the top of the usable area and not above
    // it.
    D->move(D->x(), qMax(available.top(), top));
    D->findChild<QPushButton *>(QStringLiteral("DetailsBtn"))->click();
    // The new position may take effect only after further events, so this tries again until it
    // fits. On failure the macro leaves just this function; expanded then stays empty and
    // reportLines 0, and the checks after the report fail as well.
    QTRY_VERIFY(available.contains(D->frameGeometry()));
    expanded = D->frameGeometry();
    D->layout()->activate();
    auto *memo = D->findChild<QPlainTextEdit *>(QStringLiteral("DetailsMemo"));
    reportLines = memo->viewport()->height() / memo->fontMetrics().lineSpacing();
  });
  RaiseAndReport(Exception(QStringLiteral("Low")));
  QCOMPARE(answerer.Shown, 1);
  // Moved up rather than squeezed: the screen has room for the report.
  QVERIFY2(reportLines >= 12, qPrintable(QString::number(reportLines)));
  QVERIFY2(available.contains(expanded),
           qPrintable(QStringLiteral("%1 %2").arg(expanded.bottom()).arg(available.bottom())));
}

void TestExceptionDialog::secondErrorWhileShownGoesToThePlainBox() {
  TExceptionDialog *first = nullptr;
  TExceptionDialog *during = nullptr;
  ReportAnswerer answerer([&](TExceptionDialog *D) {
    first = D;
    // Raised from inside the function, so the first window is still open; the call returns once
    // the plain box is answered.
    RaiseAndReport(EConvertError(QStringLiteral("Second error")));
    during = ExceptionDialog;
  });
  RaiseAndReport(Exception(QStringLiteral("First error")));
  QCOMPARE(answerer.Shown, 1);
  QVERIFY(first);
  // The second error has neither replaced the window nor opened another one.
  QCOMPARE(during, first);
  QCOMPARE(FBoxes.size(), 1);
  QCOMPARE(FBoxes[0].Text, QStringLiteral("Second error."));
  QCOMPARE(FBoxes[0].Icon, Platform::TMsgIcon::Error);
  QCOMPARE(FShowHooks, 1);
  QCOMPARE(FHideHooks, 1);
  QVERIFY(!ExceptionDialog);

  // The next error gets a new window, captioned with the title of its moment.
  Platform::SetApplicationTitle(QStringLiteral("(2) Quorvan Kolibrant"));
  QString caption;
  ReportAnswerer next([&](TExceptionDialog *D) { caption = D->windowTitle(); });
  RaiseAndReport(Exception(QStringLiteral("Third error")));
  QCOMPARE(caption, QStringLiteral("(2) Quorvan Kolibrant - Application Error"));
  QCOMPARE(FShowHooks, 2);
  QCOMPARE(FHideHooks, 2);
}

void TestExceptionDialog::withoutTheWindowErrorsGoToThePlainBox() {
  // Stays in force until cleanup installs the window again.
  InstallExceptionDialog(false);
  RaiseAndReport(Exception(QStringLiteral("Plain")));
  QCOMPARE(FBoxes.size(), 1);
  // The plain box follows the same rule of one closing dot as the report.
  QCOMPARE(FBoxes[0].Text, QStringLiteral("Plain."));
  QCOMPARE(FShowHooks, 1);
  QCOMPARE(FHideHooks, 1);
}

void TestExceptionDialog::terminateEndsTheProgramFromANestedLoop_data() {
  QTest::addColumn<QString>("when");
  QTest::newRow("after the details") << "after the details";
  QTest::newRow("before the details") << "at once";
}

// The process ends where the window was raised: the code around the nested loop never goes on,
// the window has closed the usual way, the report is in the log and the buffers are flushed.
void TestExceptionDialog::terminateEndsTheProgramFromANestedLoop() {
  QFETCH(QString, when);
  QProcess child;
  // The child is this same executable: main knows it by the first argument and passes the second
  // one on. It inherits the HOME set in initTestCase, so its log is FLogFile.
  child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(TerminateChild), when});
  // A child that hangs fails here after a minute.
  QVERIFY(child.waitForFinished(60000));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), EXIT_FAILURE);
  // Exactly one line: it shows that the window closed and the buffer was flushed, and that "went
  // on" was not printed.
  QCOMPARE(child.readAllStandardOutput(), QByteArray("window closed\n"));
  const QStringList log = ReadLog(FLogFile);
  // init has removed the log, so the child's entry starts a new file and its first line is the top
  // of the stamp.
  QCOMPARE(log.value(0), QString(100, QLatin1Char('=')));
  QVERIFY(log.contains(QStringLiteral("Error description: Nested.")));
  // The modules are the last section of the report, so the log is complete even when the program
  // ends before the window has its details.
  QVERIFY(log.contains(QStringLiteral("List of loaded modules:")));
}

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  application.setAttribute(Qt::AA_Use96Dpi, true);
  // Decided before the test object is made, so a child runs no tests. The application already
  // exists by then, as the child opens a window too.
  if (argc == 3 && qstrcmp(argv[1], TerminateChild) == 0)
    return RunTerminateChild(QString::fromLocal8Bit(argv[2]));
  TestExceptionDialog test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "tst_ExceptionDialog.moc"
