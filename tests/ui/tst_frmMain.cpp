#include "ClockStepWatcher.h"
#include "Errors.h"
#include "FileAccess.h"
#include "HttpClient.h"
#include "MainWindowTestKit.h"
#include "ReportAnswerer.h"
#include "SaveLock.h"
#include "UrlOpener.h"
#include "WebStandIns.h"
#include "ostrix_config.h"
#include "u_Cathegories.h"
#include "u_ExceptionDialog.h"
#include "u_FieldXml.h"
#include "u_PeriodLists.h"
#include "u_WebRoutines.h"
#include "ui_frmFieldDetails.h"
#include "ui_frmFileError.h"

#include <QIcon>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

TDateTime Seconds(qint64 n) {
  return DateTime::IncMilliSecond(T0, n * 1000);
}

const QString NoProjectHint = u"Pro přidání událostí je třeba mít otevřen projekt. Příslušné "
                              u"volby naleznete v menu Soubor."_qs;
const QString NoDatabaseHint = u"Pro přidání událostí je třeba mít v projektu alespoň jednu "
                               u"databázi. Příslušné volby naleznete v menu Databáze."_qs;
const QString NoEventHint =
    u"V databázi nemáte žádnou událost. Pro přidání nové události dvojklikněte na Seznamu "
    u"událostí, případně v menu Událost zvolte položku Nová událost."_qs;
const QString DueOnlyHint =
    u"Máte aktivován filtr Pouze ke splnění. Některé události nejsou proto ve výpisu uvedeny. "
    u"Nastavení filtru naleznete na Panelu s filtry (menu Zobrazení)."_qs;

// The main window as the program block makes it, without the shared module (so no options file
// is touched), counting events in its title, ticking new databases and categories, and putting
// a reminder off by a quarter of an hour.
struct TMain : MainWindowKit {
  TMain()
      : MainWindowKit({.Options = [](TMainOptions &o) {
          o.optShowCountInAppTitle = true;
          o.optCheckAddedFiles = true;
          o.optCheckAddedCathegories = true;
          o.optRemindTimeRelativeNumber = 15;
          o.optRemindTimeRelativeType = qvfptMinutes;
        }}) {}
};

// The window with one event due, its title counting it.
struct TMainDue : TMain {
  TMainDue() {
    NewProject();
    AddEvent(T0 - 1.0 / 24, u"Zalít květiny"_qs);
    Refresh();
  }
};

// The text names the program by its plain title, without the due counts of the window's title.
void NamesThePlainTitle(const QString &text) {
  QVERIFY2(text.contains(QStringLiteral(OSTRIX_APP_TITLE)), qPrintable(text));
  QVERIFY2(!text.contains(QRegularExpression(u"\\d+/\\d+ - "_qs)), qPrintable(text));
}

// Counts the paint events of one widget.
class TPaintCounter : public QObject {
public:
  explicit TPaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
  int Paints = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    Paints += event->type() == QEvent::Paint;
    return false;
  }
};

// The window with "Porada" saved in its database, which is then write-protected: the next save
// fails and shows the file error dialog, which FileErrors' script answers.
struct TMainWriteProtected : TMain {
  TMainWriteProtected() {
    NewProject();
    Event = AddEvent(T0 + 1.0 / 24, u"Porada"_qs);
    W.Post(true);
    SetWritable(Database, false);
  }

  const QString Database = Path(u"db.kld"_qs);
  TQvField *Event = nullptr;
};

// The event list as a refresh that keeps nothing from the last one builds it, from the events
// and the filter boxes as they stand: the events that pass, in list order, each row as its task
// time, remind time and text; their IDs; and the title's counts.
struct TListBuiltAnew {
  QStringList Rows;
  QList<int> IDs;
  QString Title;
};

QString RowShown(const QString &task, const QString &remind, const QString &text) {
  return task + u" | "_qs + remind + u" | "_qs + text;
}

TListBuiltAnew ListBuiltAnew(const TMain &m) {
  const Ui::frmMain *ui = m.ui();
  const TDateTime now = m.Clock.Now();
  const QString text =
      ui->cbFilterTextActive->isChecked() ? ui->txtFilterText->text().toUpper() : QString();
  QStringList unticked;
  for (int i = 0; i < ui->lstCathegories->count(); ++i)
    if (ui->lstCathegories->item(i)->checkState() != Qt::Checked)
      unticked << ui->lstCathegoriesHidden->itemText(i);
  const auto shown = [](TDateTime time) {
    return DateTime::FormatDateTime(u"dd.mm.yyyy hh:nn"_qs, time);
  };
  TListBuiltAnew list;
  int dueRemind = 0, dueTask = 0;
  const TQvFields *fields = m.W.GetFields();
  for (int i = 0; i < fields->Count(); ++i) {
    const TQvField *f = fields->Items(i);
    const bool due = f->RemindTime() <= now;
    dueRemind += due;
    dueTask += f->TaskTime() <= now;
    if ((ui->cbFilterLeftActive->isChecked() && unticked.contains(f->Cathegory())) ||
        (ui->cbFilterTimeActive->isChecked() && !due) || !f->Description().toUpper().contains(text))
      continue;
    list.Rows << RowShown(shown(f->TaskTime()), shown(f->RemindTime()), f->Description());
    list.IDs << f->ID();
  }
  list.Title = u"%1/%2 - Quorvan Kolibrant"_qs.arg(dueRemind).arg(dueTask);
  return list;
}

QStringList RowsShown(const TMain &m) {
  QStringList rows;
  const QTreeWidget *list = m.ui()->lwFields;
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    const QTreeWidgetItem *row = list->topLevelItem(r);
    rows << RowShown(row->text(1), row->text(2), row->text(3));
  }
  return rows;
}

} // namespace

class tst_frmMain : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QuietOffscreenWarnings(); }

  // --- start-up -------------------------------------------------------------------------------

  void parseCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("startFile");
    QTest::addColumn<int>("startState");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("state");
    QTest::newRow("nothing keeps the options' choice")
        << QStringList() << u"opt.klp"_qs << int(wsMaximized) << u"opt.klp"_qs << int(wsMaximized);
    QTest::newRow("/Open a.klp") << QStringList{u"/Open"_qs, u"a.klp"_qs} << QString()
                                 << int(wsNormal) << u"a.klp"_qs << int(wsNormal);
    QTest::newRow("a bare name") << QStringList{u"a.klp"_qs} << QString() << int(wsNormal)
                                 << u"a.klp"_qs << int(wsNormal);
    QTest::newRow("a later name wins") << QStringList{u"a.klp"_qs, u"b.klp"_qs} << QString()
                                       << int(wsNormal) << u"b.klp"_qs << int(wsNormal);
    QTest::newRow("the command line replaces the options' project")
        << QStringList{u"b.klp"_qs} << u"opt.klp"_qs << int(wsNormal) << u"b.klp"_qs
        << int(wsNormal);
    QTest::newRow("minimised with a file")
        << QStringList{u"/WindowState"_qs, u"Minimize"_qs, u"a.klp"_qs} << QString()
        << int(wsNormal) << u"a.klp"_qs << int(wsMinimized);
    QTest::newRow("maximised") << QStringList{u"/WindowState"_qs, u"Maximize"_qs} << QString()
                               << int(wsNormal) << QString() << int(wsMaximized);
    QTest::newRow("normal over the options' minimised")
        << QStringList{u"/WindowState"_qs, u"Normal"_qs} << QString() << int(wsMinimized)
        << QString() << int(wsNormal);
    QTest::newRow("a lower-case switch is a file name, replaced by the next")
        << QStringList{u"/open"_qs, u"a.klp"_qs} << QString() << int(wsNormal) << u"a.klp"_qs
        << int(wsNormal);
    QTest::newRow("a lower-case word is consumed and changes nothing")
        << QStringList{u"/WindowState"_qs, u"minimize"_qs} << u"opt.klp"_qs << int(wsMaximized)
        << u"opt.klp"_qs << int(wsMaximized);
    QTest::newRow("a lone /Open is the file name") << QStringList{u"/Open"_qs} << u"opt.klp"_qs
                                                   << int(wsNormal) << u"/Open"_qs << int(wsNormal);
    QTest::newRow("a trailing /WindowState is the file name")
        << QStringList{u"a.klp"_qs, u"/WindowState"_qs} << QString() << int(wsNormal)
        << u"/WindowState"_qs << int(wsNormal);
    QTest::newRow("a switch as the value of /WindowState is consumed")
        << QStringList{u"/WindowState"_qs, u"/Open"_qs, u"a.klp"_qs} << QString()
        << int(wsMinimized) << u"a.klp"_qs << int(wsMinimized);
  }
  void parseCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, startFile);
    QFETCH(int, startState);
    QFETCH(QString, file);
    QFETCH(int, state);
    TStartUpRequest start;
    start.ProjectFileName = startFile;
    start.WindowState = startState;
    const TStartUpRequest result = ParseCommandLine(arguments, start);
    QCOMPARE(result.ProjectFileName, file);
    QCOMPARE(result.WindowState, state);
  }

  // --- title, tray and refresh timer -----------------------------------------------------------

  void titleAndTray_data() {
    QTest::addColumn<int>("dueEvents");
    QTest::addColumn<bool>("counter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("icon");
    const QString watering = u"11.10.2030 09:00\r\nZalít květiny"_qs;
    QTest::newRow("empty project")
        << 0 << true << u"0/0 - Quorvan Kolibrant"_qs << u"0/0 - Quorvan Kolibrant"_qs << 0;
    QTest::newRow("empty project, counter off")
        << 0 << false << u"Quorvan Kolibrant"_qs << u"Quorvan Kolibrant"_qs << 0;
    QTest::newRow("one due, two tasks past")
        << 1 << true << u"1/2 - Quorvan Kolibrant"_qs << u"1/2 - "_qs + watering << 1;
    QTest::newRow("one due, counter off") << 1 << false << u"Quorvan Kolibrant"_qs << watering << 1;
    QTest::newRow("two due: the earlier task is the hint")
        << 2 << true << u"2/3 - Quorvan Kolibrant"_qs << u"2/3 - "_qs + watering << 1;
  }
  void titleAndTray() {
    QFETCH(int, dueEvents);
    QFETCH(bool, counter);
    QFETCH(QString, title);
    QFETCH(QString, hint);
    QFETCH(int, icon);
    TMain m;
    m.W.Options().optShowCountInAppTitle = counter;
    m.NewProject();
    if (dueEvents > 0) {
      // Its task is past, but its reminder was put off: a past task that is not due.
      m.AddEvent(T0 - 2.0 / 24, u"Zaplatit nájem"_qs)->RemindLater(Seconds(600));
      m.AddEvent(T0 - 1.0 / 24, u"Zalít květiny"_qs);
      m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs);
    }
    if (dueEvents > 1)
      m.AddEvent(T0 - 0.5 / 24, u"Koupit mléko"_qs);
    m.Refresh();
    QCOMPARE(m.W.windowTitle(), title);
    QCOMPARE(m.W.Tray()->Hint(), hint);
    QCOMPARE(m.W.Tray()->IconIndex(), icon);
  }

  // Whatever the program says about itself while events are due names it by its plain title:
  // the counts belong to the window's caption and the tray hint.
  void messagesNameThePlainTitle_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("versions");
    const QString current = QStringLiteral(OSTRIX_VERSION_STRING);
    QTest::newRow("no server") << false << QString();
    QTest::newRow("not a version file") << true << u"<Other/>"_qs;
    QTest::newRow("newer format")
        << true << u"<Versions><CheckEngineMinVersion>2</CheckEngineMinVersion></Versions>"_qs;
    QTest::newRow("older format")
        << true << u"<Versions><CheckEngineMaxVersion>0</CheckEngineMaxVersion></Versions>"_qs;
    QTest::newRow("no version") << true << u"<Versions/>"_qs;
    QTest::newRow("up to date") << true
                                << u"<Versions><Version><Number>"_qs + current +
                                       u"</Number></Version></Versions>"_qs;
    QTest::newRow("newer version")
        << true
        << u"<Versions><Version><Number>999.0.0.0</Number>"
           u"<ProformURL>https://velkoran.example/</ProformURL></Version></Versions>"_qs;
  }
  void messagesNameThePlainTitle() {
    QFETCH(bool, answered);
    QFETCH(QString, versions);
    TMainDue m;
    QCOMPARE(m.W.windowTitle(), u"1/1 - Quorvan Kolibrant"_qs);
    ScriptedHttp http;
    if (answered)
      http.Answer(200, versions.toUtf8());
    UrlRecorder opener;
    // Yes to going online, and to the offer of a newer version.
    m.Boxes.Answer(Platform::TMsgResult::Yes);
    m.Boxes.Answer(Platform::TMsgResult::Yes);
    CheckForNewVersion(true, false, false);
    QVERIFY(m.Boxes.Requests.size() >= 2);
    for (const Platform::TMessageRequest &r : m.Boxes.Requests) {
      NamesThePlainTitle(r.Text);
      // A box that names no caption of its own shows the title.
      QVERIFY(r.Caption.isEmpty());
      QCOMPARE(Platform::ApplicationTitle(), QStringLiteral(OSTRIX_APP_TITLE));
    }
  }

  // The error report's caption, its report and the subject of its mail.
  void errorReportNamesThePlainTitle() {
    TMainDue m;
    QCOMPARE(m.W.windowTitle(), u"1/1 - Quorvan Kolibrant"_qs);
    InstallExceptionDialog();
    const auto uninstall = qScopeGuard([] { InstallExceptionDialog(false); });
    UrlRecorder opener;
    QString caption;
    QString report;
    ReportAnswerer answerer([&](TExceptionDialog *D) {
      caption = D->windowTitle();
      report = D->ReportAsText();
      D->findChild<QPushButton *>(u"cmdSendEmail"_qs)->click();
    });
    try {
      throw std::runtime_error("failure");
    } catch (const std::exception &e) {
      ShowUncaughtException(e);
    }
    QCOMPARE(answerer.Shown, 1);
    QCOMPARE(caption, QStringLiteral(OSTRIX_APP_TITLE " - Application Error"));
    NamesThePlainTitle(report);
    QCOMPARE(opener.Opened.size(), 1);
    NamesThePlainTitle(opener.Opened[0]);
  }

  void refreshTimer_data() {
    QTest::addColumn<qint64>("task");   // seconds from now
    QTest::addColumn<qint64>("remind"); // seconds from now; the reminder is put off when it
                                        // differs from the task
    QTest::addColumn<qint64>("expiry"); // seconds from now; 0: no expiry
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("interval");
    QTest::newRow("nothing ahead") << qint64(-3600) << qint64(-3600) << qint64(0) << false << 0;
    QTest::newRow("task in 30 s") << qint64(30) << qint64(30) << qint64(0) << true << 30000;
    QTest::newRow("reminder in 45 s before a task in 2 h")
        << qint64(7200) << qint64(45) << qint64(0) << true << 45000;
    QTest::newRow("expiry in 20 s after a past task")
        << qint64(-3600) << qint64(-3600) << qint64(20) << true << 20000;
    QTest::newRow("exactly a minute") << qint64(60) << qint64(60) << qint64(0) << true << 60000;
    // A timer counts monotonic time, which stands still while the machine sleeps and ignores
    // clock steps: it must never sleep past a minute, so a resumed machine catches up soon.
    QTest::newRow("put-off reminder in 10 min, task past")
        << qint64(-3600) << qint64(600) << qint64(0) << true << TfrmMain::MaxRefreshInterval;
    QTest::newRow("task 100 days ahead, beyond a timer's range")
        << qint64(100) * 86400 << qint64(100) * 86400 << qint64(0) << true
        << TfrmMain::MaxRefreshInterval;
  }
  void refreshTimer() {
    QFETCH(qint64, task);
    QFETCH(qint64, remind);
    QFETCH(qint64, expiry);
    QFETCH(bool, armed);
    QFETCH(int, interval);
    TMain m;
    m.NewProject();
    m.Refresh();
    QVERIFY(!m.W.RefreshTimer()->isActive());
    TQvField *field = m.AddEvent(Seconds(task), u"Porada"_qs);
    if (remind != task)
      field->RemindLater(Seconds(remind));
    if (expiry != 0) {
      field->SetAfterType(qvfatAbsolute);
      field->SetAfterAbsoluteTime(Seconds(expiry));
      field->SetAfterActive(true);
    }
    m.Refresh();
    QCOMPARE(m.W.RefreshTimer()->isActive(), armed);
    if (armed)
      QCOMPARE(m.W.RefreshTimer()->interval(), interval);
  }

  // A machine that slept for two hours: the next tick of the capped timer finds the reminder.
  void clockStepIsCaughtByTheNextTick() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 2.0 / 24, u"Porada"_qs);
    m.Refresh();
    QSignalSpy fellDue(&m.W, &TfrmMain::FieldsFellDue);
    QCOMPARE(m.W.RefreshTimer()->interval(), TfrmMain::MaxRefreshInterval);
    m.Clock.AdvanceMSecs(2 * 3600 * 1000 + 5000);
    m.W.tmrRefreshTimer();
    QTRY_COMPARE(fellDue.count(), 1);
    QCOMPARE(m.W.windowTitle(), u"1/1 - Quorvan Kolibrant"_qs);
  }

  // The capped timer wakes every minute, and before the moment it was armed for nothing can
  // have fallen due: it sleeps on, for the time left, without a refresh (the event added here
  // asked for none, so only a refresh would list it). At that moment it refreshes.
  void tickBeforeTheDueMomentSleepsOn() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 2.0 / 24, u"Porada"_qs);
    m.Settle();
    QCOMPARE(m.W.RefreshTimer()->interval(), TfrmMain::MaxRefreshInterval);
    m.AddEvent(T0 + 3.0 / 24, u"Oběd"_qs);
    m.Clock.AdvanceMSecs(2 * 3600 * 1000 - 30000);
    m.W.tmrRefreshTimer();
    m.Settle();
    QCOMPARE(m.Rows(), QStringList{u"Porada"_qs});
    QVERIFY(m.W.RefreshTimer()->isActive());
    QCOMPARE(m.W.RefreshTimer()->interval(), 30000);
    m.Clock.AdvanceMSecs(30000);
    m.W.tmrRefreshTimer();
    m.Settle();
    QCOMPARE(m.Rows(), (QStringList{u"Porada"_qs, u"Oběd"_qs}));
    QCOMPARE(m.W.windowTitle(), u"1/1 - Quorvan Kolibrant"_qs);
  }

  // Where the system reports a jump of the wall clock, the reminder it made due is shown at
  // once rather than at the capped timer's next tick; while a dialog holds the lock, the jump
  // waits for its end like a tick.
  void clockJumpRefreshesAtOnce_data() {
    QTest::addColumn<bool>("locked");
    QTest::newRow("unlocked") << false;
    QTest::newRow("while a dialog is open") << true;
  }
  void clockJumpRefreshesAtOnce() {
    QFETCH(bool, locked);
    QVERIFY(TClockStepWatcher().Watching());
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 2.0 / 24, u"Porada"_qs);
    m.Refresh();
    QSignalSpy fellDue(&m.W, &TfrmMain::FieldsFellDue);
    QCOMPARE(m.W.RefreshTimer()->interval(), TfrmMain::MaxRefreshInterval);
    if (locked)
      m.W.LockTimers(true);
    m.Settle();
    m.Clock.AdvanceMSecs(2 * 3600 * 1000 + 5000);
    TClockStepWatcher::Announce();
    m.Settle();
    QCOMPARE(fellDue.count(), locked ? 0 : 1);
    if (locked)
      m.W.LockTimers(false);
    QTRY_COMPARE_WITH_TIMEOUT(fellDue.count(), 1, 1000);
    QCOMPARE(m.W.windowTitle(), u"1/1 - Quorvan Kolibrant"_qs);
  }

  // A time service that catches up with its source sets the clock several times a second by a
  // fraction of a millisecond; the kernel reports every setting, and a watcher that took each
  // for a jump had the window refresh all its events at every one. Here the clock is set to its
  // own reading, a few times: none of it is a jump.
  void clockSetInPassingIsNoJump() {
    TClockStepWatcher watcher;
    QVERIFY(watcher.Watching());
    QSignalSpy stepped(&watcher, &TClockStepWatcher::ClockStepped);
    for (int i = 0; i < 5; ++i) {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      if (clock_settime(CLOCK_REALTIME, &now) != 0)
        QSKIP("Setting the clock takes the right to set it.");
      QTest::qWait(20);
    }
    QTest::qWait(100);
    QCOMPARE(stepped.count(), 0);
  }

  // --- one moment per refresh -----------------------------------------------------------------

  // The clock is read a few times per refresh, however many events there are: every walk over
  // the events judges them at one reading.
  void refreshReadsTheClockAFewTimes() {
    TMain m;
    m.NewProject();
    const auto addEvents = [&m](int count) {
      for (int i = 0; i < count; ++i)
        m.AddEvent(T0 + (i % 7 - 3) / 24.0, u"Událost %1"_qs.arg(i))->SetAfterActive(i % 7 > 3);
    };
    addEvents(5);
    m.Settle();
    int before = m.Clock.Reads();
    m.Refresh();
    const int fewEvents = m.Clock.Reads() - before;
    addEvents(200);
    m.Settle();
    before = m.Clock.Reads();
    m.Refresh();
    QCOMPARE(m.Clock.Reads() - before, fewEvents);
  }

  // Events fall due while a refresh walks the list (the clock moves on with every reading):
  // the list, the title and the tray still judge every event at the moment the refresh began,
  // so they agree, and the timer is armed for the first event after that moment; its tick
  // lists the events that fell due meanwhile, as reading the clock per event would have.
  void eventsFallingDueDuringARefreshAreListedAtTheNextTick() {
    TMain m;
    m.NewProject();
    m.ui()->cbFilterTimeActive->setChecked(true);
    for (int i = 0; i < 200; ++i)
      m.AddEvent(DateTime::IncMilliSecond(T0, 1 + 3 * i), u"Událost %1"_qs.arg(i));
    m.Settle();
    m.Clock.StepAfterEachReading(1);
    m.Refresh();
    m.Clock.StepAfterEachReading(0);
    QCOMPARE(m.Rows().size(), 0);
    QCOMPARE(m.W.windowTitle(), u"0/0 - Quorvan Kolibrant"_qs);
    QCOMPARE(m.W.Tray()->IconIndex(), 0);
    QVERIFY(m.W.RefreshTimer()->isActive());
    m.Clock.AdvanceMSecs(m.W.RefreshTimer()->interval());
    m.W.tmrRefreshTimer();
    m.Settle();
    const int due = static_cast<int>(m.Rows().size());
    QVERIFY(due > 0);
    QCOMPARE(m.W.windowTitle(), u"%1/%1 - Quorvan Kolibrant"_qs.arg(due));
  }

  // A refresh in which nothing changed touches no row; one changed event touches its row alone.
  void unchangedRefreshTouchesNoRow() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 - 1.0 / 24, u"Zalít květiny"_qs);
    TQvField *milk = m.AddEvent(T0 + 1.0 / 24, u"Koupit mléko"_qs);
    m.AddEvent(T0 + 2.0 / 24, u"Porada"_qs);
    m.Settle();
    QTreeWidget *list = m.ui()->lwFields;
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy selection(list->selectionModel(), &QItemSelectionModel::selectionChanged);
    m.Refresh();
    QCOMPARE(changed.count() + inserted.count() + removed.count() + selection.count(), 0);
    milk->SetDescription(u"Koupit máslo"_qs);
    m.Refresh();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toModelIndex().row(), 1);
    QCOMPARE(m.Rows(), QStringList({u"Zalít květiny"_qs, u"Koupit máslo"_qs, u"Porada"_qs}));
    QCOMPARE(inserted.count() + removed.count() + selection.count(), 0);
  }

  // A file check that finds every file as this program left it, and an unlock after which no
  // timer tick is owed, leave the display to the refresh timer. A database that another program
  // changed is reloaded, and the display follows at once.
  void onlyAReloadRefreshesAfterAFileCheck() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs);
    m.W.Post(true);
    m.Settle();
    m.Clock.AdvanceMSecs(3600 * 1000);
    m.W.tmrCheckFileChangeTimer();
    m.W.LockTimers(true);
    m.W.LockTimers(false);
    m.Settle();
    QCOMPARE(m.W.windowTitle(), u"0/0 - Quorvan Kolibrant"_qs);

    TQvFiles other;
    other.LoadFromFile(m.Path(u"p.klp"_qs));
    TQvField *added = other.Fields()->Add();
    added->SetFileID(other.GetItem(0)->ID());
    added->SetDescription(u"Zapsáno jinde"_qs);
    added->SetTaskTime(T0);
    // Another program's write: this one's writes leave the open project's files to its saves.
    WriteAll(m.Path(u"db.kld"_qs),
             FieldXml::SaveToBytes(*other.Fields(), QString(), other.GetItem(0)->ID()));
    QFile database(m.Path(u"db.kld"_qs));
    QVERIFY(database.open(QIODevice::ReadWrite));
    QVERIFY(database.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                                 QFileDevice::FileModificationTime));
    database.close();
    m.W.tmrCheckFileChangeTimer();
    QCOMPARE(m.W.windowTitle(), u"2/2 - Quorvan Kolibrant"_qs);
    QCOMPARE(m.Rows(), QStringList({u"Zapsáno jinde"_qs, u"Porada"_qs}));
  }

  // While a save waits for another copy's lock, the window is painted and what was posted before
  // is handled; a timer and a save asked for meanwhile wait until the save is done. The save
  // asked for meanwhile then follows, and neither is taken for another program's change.
  void saveWaitingForTheLockKeepsPainting() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs);
    m.Settle();
    const int otherCopy =
        ::open(QFile::encodeName(m.Dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QCOMPARE(::flock(otherCopy, LOCK_EX | LOCK_NB), 0);
    const int timeout = Platform::SaveLockTimeout();
    Platform::SetSaveLockTimeout(1000);
    int writes = 0;
    Platform::SetFileWriteHook([&](QFileDevice &out, const QByteArray &data) {
      ++writes;
      out.write(data);
    });
    const auto restore = qScopeGuard([&] {
      Platform::SetSaveLockTimeout(timeout);
      Platform::SetFileWriteHook({});
      ::close(otherCopy);
    });
    bool timerFired = false;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    const TPaintCounter painted(m.ui()->lwFields->viewport());
    bool postedRan = false;
    int writesWhileWaiting = -1;
    QMetaObject::invokeMethod(
        &m.W,
        [&] {
          postedRan = true;
          ::flock(otherCopy, LOCK_UN);
          m.AddEvent(T0 + 2.0 / 24, u"Oběd"_qs);
          const int before = writes;
          m.W.Post(true);
          writesWhileWaiting = writes - before;
        },
        Qt::QueuedConnection);
    timer.start(0);
    m.ui()->lwFields->viewport()->update();

    m.W.Post(true);
    QCOMPARE(m.FileErrors.Shown, 0);
    QVERIFY(postedRan);
    QVERIFY(painted.Paints > 0);
    QCOMPARE(writesWhileWaiting, 0);
    QVERIFY(!timerFired);
    QCOMPARE(m.Boxes.Requests.size(), size_t(0));
    QCOMPARE(DatabaseDescriptionsOnDisk(m.Path(u"db.kld"_qs)),
             QStringList({u"Porada"_qs, u"Oběd"_qs}));
    QVERIFY(!m.W.Files()->AnyChanged());
    QCOMPARE(m.W.LockCount(), 0);
    m.Settle();
    QVERIFY(timerFired);
  }

  // --- expiry ---------------------------------------------------------------------------------

  void processExpiredFields() {
    TMain m;
    m.NewProject();
    // One-time, its pop-up open before it expires.
    TQvField *once = m.AddEvent(T0 - 3.0 / 24, u"Jednorázová"_qs, u"Nákup"_qs, true);
    ExpireAfterHours(once, 1);
    const int onceID = once->ID();
    m.Clock.Set(T0 - 2.5 / 24);
    m.Refresh();
    QVERIFY(m.Popup(once));

    // Daily, two hours to expire: 25 hours ago it moves on by one day.
    TQvField *daily = m.AddEvent(T0 - 25.0 / 24, u"Denní"_qs);
    RepeatForEver(daily, 1, qvfptDays);
    ExpireAfterHours(daily, 2);
    const int dailyID = daily->ID();
    // A repetition that cannot move: Done fails for it every time.
    TQvField *stuck = m.AddEvent(T0 - 5.0 / 24, u"Zaseknutá"_qs);
    RepeatForEver(stuck, 0, qvfptDays);
    ExpireAfterHours(stuck, 1);
    const int stuckID = stuck->ID();

    m.Clock.Set(T0);
    const int errorsBefore = m.Boxes.Count(Platform::TMsgIcon::Error);
    m.Refresh();
    TQvFields *fields = m.W.GetFields();
    QVERIFY(!fields->FindByID(onceID));
    QVERIFY(!m.W.FieldDetailsList()->FindByFieldID(onceID));
    QVERIFY(fields->FindByID(dailyID));
    QCOMPARE(fields->FindByID(dailyID)->TaskTime(), T0 - 1.0 / 24);
    QVERIFY(fields->FindByID(stuckID));
    QCOMPARE(fields->FindByID(stuckID)->TaskTime(), T0 - 5.0 / 24);
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), errorsBefore + 1);
    // The daily event moving past it does not bring the stuck one round again: one pass tries
    // it once, logs it and tells it.
    const int logged = m.Log.CountStartingWith(u"frmMain|ProcessExpiredFields|"_qs);
    QCOMPARE(logged, 1);
    QCOMPARE(m.W.LockCount(), 0);
    // The rest of the refresh still ran.
    QCOMPARE(m.Rows(), (QStringList{u"Zaseknutá"_qs, u"Denní"_qs}));

    m.Refresh();
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), errorsBefore + 1);
    QVERIFY(m.Log.CountStartingWith(u"frmMain|ProcessExpiredFields|"_qs) > logged);
    QVERIFY(fields->FindByID(stuckID));
  }

  // An event repeating every minute, expiring a minute after its task, was left two days behind.
  // Moving on, it passes other events, one of them expired as well; one refresh brings both up to
  // date, so neither is left listed as due. The refresh writes no file: the moves are owed.
  void expiryPassBringsEveryEventUpToDate_data() {
    QTest::addColumn<qint64>("otherTask"); // seconds from now
    QTest::addColumn<bool>("otherRepeatsDaily");
    QTest::newRow("passes an event of the same task time") << qint64(-86400) << false;
    QTest::newRow("passes an event between two of its steps") << qint64(-86400 + 30) << false;
    QTest::newRow("passes an event that moves too") << qint64(-86400 - 1800) << true;
  }
  void expiryPassBringsEveryEventUpToDate() {
    QFETCH(qint64, otherTask);
    QFETCH(bool, otherRepeatsDaily);
    TMain m;
    m.NewProject();
    m.Clock.Set(Seconds(-3 * 86400));
    TQvField *minutely = m.AddEvent(Seconds(-2 * 86400), u"Každou minutu"_qs);
    RepeatForEver(minutely, 1, qvfptMinutes);
    minutely->SetAfterType(qvfatRelative);
    minutely->SetAfterRelativeNumber(1);
    minutely->SetAfterRelativeType(qvfptMinutes);
    minutely->SetAfterActive(true);
    TQvField *other = m.AddEvent(Seconds(otherTask), u"Porada"_qs);
    if (otherRepeatsDaily)
      ExpireAfterHours(RepeatForEver(other, 1, qvfptDays), 1);
    m.W.Post(true);
    m.Settle();

    m.Clock.Set(T0);
    m.Refresh();
    const TDateTime otherNow = otherRepeatsDaily ? Seconds(otherTask + 86400) : Seconds(otherTask);
    QCOMPARE(minutely->TaskTime(), Seconds(-60));
    QCOMPARE(other->TaskTime(), otherNow);
    QCOMPARE(m.Rows(), (QStringList{u"Porada"_qs, u"Každou minutu"_qs}));
    QVERIFY(m.W.Files()->AnyChanged());
  }

  // A due event that shows its pop-up by itself, repeats every 9000 years and has expired:
  // Done cannot move it, and its next occurrence lies beyond the calendar. The refresh reports
  // that once and still updates the lists, the pop-up and the title; closing the report asks for
  // no further refresh, so the failure does not come round again and again.
  void badEventNeverStopsARefresh() {
    TMain m;
    m.NewProject();
    TQvField *bad = m.AddEvent(T0 - 3.0 / 24, u"Za devět tisíc let"_qs, u"Nákup"_qs, true);
    RepeatForEver(bad, 9000, qvfptYears);
    ExpireAfterHours(bad, 1);
    m.AddEvent(T0 + 1, u"Zítra"_qs);
    const int errorsBefore = m.Boxes.Count(Platform::TMsgIcon::Error);
    const auto expiryPasses = [&m] {
      return m.Log.CountStartingWith(u"frmMain|ProcessExpiredFields|"_qs);
    };

    // The way the program refreshes: on request, when the event loop is idle.
    m.W.RequestRefresh();
    QTRY_COMPARE_WITH_TIMEOUT(expiryPasses(), 1, 2000);
    QTest::qWait(300);
    QCOMPARE(expiryPasses(), 1);
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), errorsBefore + 1);
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.W.windowTitle(), u"1/1 - Quorvan Kolibrant"_qs);
    QCOMPARE(m.Rows(), (QStringList{u"Za devět tisíc let"_qs, u"Zítra"_qs}));
    QVERIFY(m.Popup(bad));
    QCOMPARE(m.Popup(bad)->ui()->lblRepetitionInfo->text(),
             u"Tato událost je opakovaná. Příští výskyt by vyšel mimo rozsah kalendáře (roky 1 až "
             u"9999)."_qs);

    // Later refreshes log the failure again but report it no more.
    m.Refresh();
    QCOMPARE(expiryPasses(), 2);
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), errorsBefore + 1);
  }

  // --- lock count -----------------------------------------------------------------------------

  void lockCount() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs);
    m.Settle();
    m.W.LockTimers(false);
    m.W.LockTimers(false);
    QCOMPARE(m.W.LockCount(), 0);
    m.Settle();
    m.W.LockTimers(true);
    QCOMPARE(m.W.LockCount(), 1);
    QCOMPARE(m.W.Tray()->Tag, 1);

    // The event falls due while a dialog holds the lock: the tick is dropped.
    m.Clock.AdvanceMSecs(3600 * 1000);
    m.W.tmrRefreshTimer();
    m.Settle();
    QCOMPARE(m.W.windowTitle(), u"0/0 - Quorvan Kolibrant"_qs);
    // Unlocking makes it up.
    m.W.LockTimers(false);
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.W.Tray()->Tag, 0);
    QTRY_COMPARE(m.W.windowTitle(), u"1/1 - Quorvan Kolibrant"_qs);
  }

  // --- the event list -------------------------------------------------------------------------

  void filters_data() {
    QTest::addColumn<bool>("leftActive");
    QTest::addColumn<bool>("dbTicked");
    QTest::addColumn<QString>("untickedCathegory");
    QTest::addColumn<bool>("dueOnly");
    QTest::addColumn<bool>("textActive");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    const QStringList both{u"Koupit MLÉKO"_qs, u"Porada"_qs};
    const QStringList milk{u"Koupit MLÉKO"_qs};
    QTest::newRow("no filter") << false << true << QString() << false << false << QString() << both;
    QTest::newRow("left filter, all ticked")
        << true << true << QString() << false << false << QString() << both;
    QTest::newRow("left filter, database unticked")
        << true << false << QString() << false << false << QString() << QStringList();
    QTest::newRow("left filter, category unticked")
        << true << true << u"Nákup"_qs << false << false << QString() << QStringList{u"Porada"_qs};
    QTest::newRow("unticked lists without the left filter")
        << false << false << u"Nákup"_qs << false << false << QString() << both;
    QTest::newRow("due only") << false << true << QString() << true << false << QString() << milk;
    QTest::newRow("text ignores letter case, accents included")
        << false << true << QString() << false << true << u"mléko"_qs << milk;
    QTest::newRow("empty text passes all")
        << false << true << QString() << false << true << QString() << both;
    QTest::newRow("text without its box")
        << false << true << QString() << false << false << u"mléko"_qs << both;
    QTest::newRow("text matching nothing")
        << false << true << QString() << false << true << u"mleko"_qs << QStringList();
  }
  void filters() {
    QFETCH(bool, leftActive);
    QFETCH(bool, dbTicked);
    QFETCH(QString, untickedCathegory);
    QFETCH(bool, dueOnly);
    QFETCH(bool, textActive);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    TMain m;
    m.NewProject();
    m.AddEvent(T0 - 1.0 / 24, u"Koupit MLÉKO"_qs, u"Nákup"_qs);
    m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs, u"Práce"_qs);
    m.Refresh();
    QCOMPARE(m.ui()->lstFiles->count(), 1);
    QCOMPARE(m.ui()->lstCathegories->count(), 2);
    m.ui()->lstFiles->item(0)->setCheckState(dbTicked ? Qt::Checked : Qt::Unchecked);
    for (QListWidgetItem *row : m.ui()->lstCathegories->findItems(u"*"_qs, Qt::MatchWildcard))
      row->setCheckState(row->text() == untickedCathegory ? Qt::Unchecked : Qt::Checked);
    m.ui()->cbFilterLeftActive->setChecked(leftActive);
    m.ui()->cbFilterTimeActive->setChecked(dueOnly);
    m.ui()->cbFilterTextActive->setChecked(textActive);
    m.ui()->txtFilterText->setText(text);
    m.Refresh();
    QCOMPARE(m.Rows(), rows);
  }

  // The check lists are rebuilt by key: a tick or a selection follows its database or category,
  // whatever row it lands on; a key known in another letter case counts as known; only what is
  // new takes its tick from the options; what disappears loses its row.
  void checkListsKeepTicksByKey_data() {
    QTest::addColumn<bool>("checkAdded");
    QTest::newRow("new ones ticked") << true;
    QTest::newRow("new ones unticked") << false;
  }
  void checkListsKeepTicksByKey() {
    QFETCH(bool, checkAdded);
    TMain m;
    m.NewProject();
    const int porada = m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs, u"Práce"_qs)->ID();
    m.AddEvent(T0 + 2.0 / 24, u"Mléko"_qs, u"Nákup"_qs);
    m.Refresh();
    QCOMPARE(m.ui()->lstCathegories->item(0)->text(), u"Práce"_qs);
    auto row = [&m](QListWidget *list, const QString &text) -> QListWidgetItem * {
      const auto found = list->findItems(text, Qt::MatchStartsWith);
      return found.isEmpty() ? nullptr : found.first();
    };
    QListWidget *dbs = m.ui()->lstFiles;
    QListWidget *cathegories = m.ui()->lstCathegories;
    QCOMPARE(dbs->item(0)->text(), u"db.kld ["_qs + m.W.Files()->Items(0)->FileName() + u"]"_qs);
    row(cathegories, u"Nákup"_qs)->setCheckState(Qt::Unchecked);
    row(cathegories, u"Nákup"_qs)->setSelected(true);
    dbs->item(0)->setSelected(true);

    m.W.Options().optCheckAddedFiles = checkAdded;
    m.W.Options().optCheckAddedCathegories = checkAdded;
    // Práce goes, so Nákup moves up into its row; práce comes back in another letter case.
    m.W.GetFields()->DeleteID(porada);
    m.AddEvent(T0 + 3.0 / 24, u"Servis"_qs, u"Auto"_qs);
    m.AddEvent(T0 + 4.0 / 24, u"Schůzka"_qs, u"práce"_qs);
    m.W.Files()->Add()->SetFileName(m.Path(u"second.kld"_qs));
    m.Refresh();
    const Qt::CheckState added = checkAdded ? Qt::Checked : Qt::Unchecked;
    QCOMPARE(dbs->count(), 2);
    QCOMPARE(row(dbs, u"db.kld"_qs)->checkState(), Qt::Checked);
    QVERIFY(row(dbs, u"db.kld"_qs)->isSelected());
    QCOMPARE(row(dbs, u"second.kld"_qs)->checkState(), added);
    QVERIFY(!row(dbs, u"second.kld"_qs)->isSelected());
    QCOMPARE(row(cathegories, u"Auto"_qs)->checkState(), added);
    QCOMPARE(cathegories->item(0)->text(), u"Nákup"_qs);
    QCOMPARE(row(cathegories, u"Nákup"_qs)->checkState(), Qt::Unchecked);
    QVERIFY(row(cathegories, u"Nákup"_qs)->isSelected());
    QCOMPARE(cathegories->findItems(u"práce"_qs, Qt::MatchExactly | Qt::MatchCaseSensitive)
                 .first()
                 ->checkState(),
             Qt::Checked);

    m.W.Files()->Delete(1);
    m.Refresh();
    QCOMPARE(dbs->count(), 1);
    QCOMPARE(m.ui()->lstFilesHidden->count(), 1);
    QCOMPARE(dbs->item(0)->checkState(), Qt::Checked);
  }

  // A list long enough to be walked on several threads at once (in parts made small here) lists,
  // ticks, selects, filters, expires and counts as a short one does, across the parts' borders.
  void longListRefreshesAsAShortOne() {
    const int part = 1024;
    TQvFields::SetWalkPart(part);
    const auto restore = qScopeGuard([] { TQvFields::SetWalkPart(TQvFields::DefaultWalkPart); });
    TMain m;
    m.NewProject();
    const int count = 3 * part + 123;
    const int dueCount = count / 2 + 1;
    const auto text = [](int i) { return u"Událost %1"_qs.arg(i, 5, 10, QChar(u'0')); };
    std::vector<TQvField *> events;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
      // A minute apart, the first half due; three show a pop-up of their own, the last of them
      // not due yet.
      events.push_back(
          m.AddEvent(T0 + (i - count / 2) / 1440.0, text(i), u"Nákup"_qs, i % 1280 == 7));
      expected << text(i);
    }
    m.Refresh();
    QVERIFY(m.W.GetFields()->PartCount() >= 3);
    QCOMPARE(m.Rows(), expected);
    QCOMPARE(m.W.windowTitle(), u"%1/%1 - Quorvan Kolibrant"_qs.arg(dueCount));
    QVERIFY(m.Popup(events[7]) && m.Popup(events[1287]) && !m.Popup(events[2567]));
    QTreeWidget *list = m.ui()->lwFields;
    QList<int> ticked;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      if (list->topLevelItem(r)->checkState(0) == Qt::Checked)
        ticked << r;
    QCOMPARE(ticked, (QList<int>{7, 1287}));

    // A row in the last part selected; a text changed in the second part; an event of the first
    // moved to the end; one of the third deleted; one in each of two parts expired.
    m.Select(expected[2500]);
    events[part + 5]->SetDescription(u"Změněno"_qs);
    expected[part + 5] = u"Změněno"_qs;
    events[100]->SetTaskTime(T0 + count);
    expected.move(100, count - 1);
    m.W.GetFields()->DeleteID(events[2000]->ID());
    expected.removeOne(text(2000));
    for (const int i : {200, 1500}) {
      ExpireAfterHours(events[i], 1);
      expected.removeOne(text(i));
    }
    m.Settle();
    const int selectedID = events[2500]->ID();
    m.Refresh();
    QCOMPARE(m.Rows(), expected);
    QCOMPARE(m.W.GetSelectedFieldID(), selectedID);
    QCOMPARE(m.W.GetListViewSelectedCount(), 1);
    // The moved event is no longer due, and the expired ones are gone; the deleted one was not due.
    QCOMPARE(m.W.windowTitle(), u"%1/%1 - Quorvan Kolibrant"_qs.arg(dueCount - 3));

    // Unchanged, nothing is touched; a filter keeps the rows that pass, in their order.
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    m.Refresh();
    QCOMPARE(changed.count(), 0);
    m.ui()->cbFilterTextActive->setChecked(true);
    m.ui()->txtFilterText->setText(u"77"_qs);
    m.Refresh();
    QCOMPARE(m.Rows(), expected.filter(u"77"_qs));
    QVERIFY(m.Rows().size() > 30);
  }

  // Whatever the user does between two refreshes, the list shows what a list built anew shows:
  // the rows that pass the filters in list order with their texts, the selected event kept or
  // else the first row, and the title's counts. The events change by every command, the filter
  // text narrows and widens, the switches flip and the clock goes on, now and then back; so
  // whatever a refresh keeps from the last one must be let go exactly when it no longer holds.
  void listAsBuiltAnewAfterRandomChanges_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("walkPart");
    for (quint32 seed = 1; seed <= 16; ++seed)
      QTest::newRow(qPrintable(u"seed %1"_qs.arg(seed))) << seed << (seed % 2 ? 5 : 1000);
  }
  void listAsBuiltAnewAfterRandomChanges() {
    QFETCH(quint32, seed);
    QFETCH(int, walkPart);
    TQvFields::SetWalkPart(walkPart);
    const auto restore = qScopeGuard([] { TQvFields::SetWalkPart(TQvFields::DefaultWalkPart); });
    QRandomGenerator random(seed);
    TMain m;
    m.NewProject();
    const TDateTime minute = 1.0 / 1440;
    const QStringList cathegories{u"Nákup"_qs, u"Práce"_qs, u"Auto"_qs};
    const QString letters = u"aábčČ7 "_qs;
    int serial = 0;
    const auto text = [&] {
      QString word;
      for (int i = random.bounded(1, 5); i > 0; --i)
        word += letters[random.bounded(letters.size())];
      return word + u" #"_qs + QString::number(serial++);
    };
    const auto around = [&] { return m.Clock.Now() + (random.bounded(240) - 120) * minute; };
    const auto add = [&] {
      TQvField *f = m.AddEvent(around(), text(), cathegories[random.bounded(3)]);
      if (random.bounded(3) == 0)
        RepeatForEver(f, 1, qvfptHours);
    };
    for (int i = 0; i < 40; ++i)
      add();
    m.Refresh();
    TQvFields *fields = m.W.GetFields();
    Ui::frmMain *ui = m.ui();
    const auto flip = [](QAbstractButton *box) { box->setChecked(!box->isChecked()); };
    for (int step = 0; step < 150; ++step) {
      TQvField *f = fields->Count() ? fields->Items(random.bounded(fields->Count())) : nullptr;
      const QString filter = ui->txtFilterText->text();
      switch (random.bounded(17)) {
      case 0:
      case 1:
        ui->txtFilterText->setText(filter + letters[random.bounded(letters.size())]);
        break;
      case 2:
        ui->txtFilterText->setText(filter.left(filter.size() - 1));
        break;
      case 3:
        flip(ui->cbFilterTextActive);
        break;
      case 4:
        flip(ui->cbFilterTimeActive);
        break;
      case 5:
        flip(ui->cbFilterLeftActive);
        break;
      case 6:
        if (QListWidgetItem *row = ui->lstCathegories->item(random.bounded(3)))
          row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        break;
      case 7:
        add();
        break;
      case 8:
        if (f)
          fields->DeleteID(f->ID());
        break;
      case 9:
        if (f)
          f->SetTaskTime(around());
        break;
      case 10:
        if (f)
          f->SetDescription(text());
        break;
      case 11:
        if (f)
          f->SetCathegory(cathegories[random.bounded(3)]);
        break;
      case 12:
        if (f && f->Done(false))
          fields->DeleteID(f->ID());
        break;
      case 13:
        if (f)
          f->RemindLater(around());
        break;
      case 14:
        if (f)
          ExpireAfterHours(f, 1);
        break;
      case 15:
        m.Clock.AdvanceMSecs((random.bounded(80) - 20) * 60000);
        break;
      default:
        if (const int rows = ui->lwFields->topLevelItemCount())
          ui->lwFields->setCurrentItem(ui->lwFields->topLevelItem(random.bounded(rows)));
      }
      const int selected = m.W.GetSelectedFieldID();
      m.Refresh();
      const TListBuiltAnew expected = ListBuiltAnew(m);
      QCOMPARE(RowsShown(m), expected.Rows);
      QCOMPARE(m.W.windowTitle(), expected.Title);
      const int kept = expected.IDs.contains(selected) ? selected
                       : expected.IDs.isEmpty()        ? -1
                                                       : expected.IDs.first();
      QCOMPARE(m.W.GetSelectedFieldID(), kept);
      QCOMPARE(m.W.GetListViewSelectedCount(), expected.IDs.isEmpty() ? 0 : 1);
    }
  }

  // An event that leaves the list, comes into it or moves in it costs the rows of its own
  // places: the rows of the events around it keep showing them untouched, however long the list.
  void aChangeTouchesOnlyItsOwnRows_data() {
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<QList<int>>("movedToEnd");
    QTest::addColumn<QList<int>>("movedToStart");
    QTest::addColumn<QList<int>>("addedBefore");
    const QList<int> none;
    QTest::newRow("the first deleted") << QList<int>{0} << none << none << none;
    QTest::newRow("one in the middle deleted") << QList<int>{150} << none << none << none;
    QTest::newRow("the last deleted") << QList<int>{299} << none << none << none;
    QTest::newRow("the first moved to the end") << none << QList<int>{0} << none << none;
    QTest::newRow("the last moved to the start") << none << none << QList<int>{299} << none;
    QTest::newRow("one added first") << none << none << none << QList<int>{0};
    QTest::newRow("one added in the middle") << none << none << none << QList<int>{120};
    QTest::newRow("a few at once")
        << QList<int>{3, 200} << QList<int>{10} << QList<int>{280} << QList<int>{0, 250};
  }

  void aChangeTouchesOnlyItsOwnRows() {
    QFETCH(QList<int>, deleted);
    QFETCH(QList<int>, movedToEnd);
    QFETCH(QList<int>, movedToStart);
    QFETCH(QList<int>, addedBefore);
    TMain m;
    m.NewProject();
    const int count = 300;
    const auto text = [](int i) { return u"Událost %1"_qs.arg(i, 3, 10, QChar(u'0')); };
    std::vector<TQvField *> events;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
      events.push_back(m.AddEvent(T0 + (i + 1) / 1440.0, text(i)));
      expected << text(i);
    }
    m.Refresh();
    QTreeWidget *list = m.ui()->lwFields;
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
    for (const int i : addedBefore) {
      m.AddEvent(T0 + (i + 0.5) / 1440.0, u"Nová %1"_qs.arg(i));
      expected.insert(expected.indexOf(text(i)), u"Nová %1"_qs.arg(i));
    }
    for (const int i : movedToEnd) {
      events[static_cast<size_t>(i)]->SetTaskTime(T0 + 1);
      expected.move(expected.indexOf(text(i)), expected.size() - 1);
    }
    for (const int i : movedToStart) {
      events[static_cast<size_t>(i)]->SetTaskTime(T0);
      expected.move(expected.indexOf(text(i)), 0);
    }
    for (const int i : deleted) {
      m.W.GetFields()->DeleteID(events[static_cast<size_t>(i)]->ID());
      expected.removeOne(text(i));
    }
    m.Refresh();
    QCOMPARE(m.Rows(), expected);
    const qsizetype edits =
        deleted.size() + 2 * (movedToEnd.size() + movedToStart.size()) + addedBefore.size();
    QCOMPARE(inserted.count() + removed.count(), edits);
    QVERIFY2(changed.count() <= edits, qPrintable(QString::number(changed.count())));
  }

  // The selection follows the event, not the row; when the event goes, the first row is taken.
  void selectionSurvivesARefresh() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 1.0 / 24, u"A"_qs);
    TQvField *b = m.AddEvent(T0 + 2.0 / 24, u"B"_qs);
    m.AddEvent(T0 + 3.0 / 24, u"C"_qs);
    m.Refresh();
    m.ui()->lwFields->clearSelection();
    m.RowOf(u"B"_qs)->setSelected(true);
    b->SetTaskTime(T0 + 4.0 / 24);
    m.Refresh();
    QCOMPARE(m.Rows(), (QStringList{u"A"_qs, u"C"_qs, u"B"_qs}));
    QCOMPARE(m.W.GetSelectedFieldID(), b->ID());
    QCOMPARE(m.W.GetListViewSelectedCount(), 1);
    m.W.GetFields()->DeleteID(b->ID());
    m.Refresh();
    QCOMPARE(m.W.GetListViewSelectedCount(), 1);
    QVERIFY(m.RowOf(u"A"_qs)->isSelected());
  }

  // The sound plays once per refresh in which something fell due, and again for an event that
  // was put off and fell due anew.
  void soundWhenFallingDue() {
    TMain m;
    m.NewProject();
    TQvField *first = m.AddEvent(Seconds(60), u"První"_qs);
    m.AddEvent(Seconds(120), u"Druhá"_qs);
    QSignalSpy fellDue(&m.W, &TfrmMain::FieldsFellDue);
    m.Refresh();
    QCOMPARE(fellDue.count(), 0);
    m.Clock.Set(Seconds(180));
    m.Refresh();
    QCOMPARE(fellDue.count(), 1);
    m.Refresh();
    QCOMPARE(fellDue.count(), 1);
    first->RemindLater(Seconds(600));
    m.Refresh();
    QCOMPARE(fellDue.count(), 1);
    m.Clock.Set(Seconds(660));
    m.Refresh();
    QCOMPARE(fellDue.count(), 2);
  }

  // The row's check box follows the pop-up, and the user's tick brings a closed pop-up back.
  void popupFollowsRowCheckBox() {
    TMain m;
    m.NewProject();
    TQvField *field = m.AddEvent(T0 - 1.0 / 24, u"Porada"_qs, u"Práce"_qs, true);
    m.Refresh();
    QVERIFY(m.Popup(field));
    QCOMPARE(m.RowOf(u"Porada"_qs)->checkState(0), Qt::Checked);

    m.Popup(field)->cmdHideClick();
    m.Refresh();
    QVERIFY(!m.Popup(field));
    QCOMPARE(m.RowOf(u"Porada"_qs)->checkState(0), Qt::Unchecked);

    m.RowOf(u"Porada"_qs)->setCheckState(0, Qt::Checked);
    m.Refresh();
    QVERIFY(m.Popup(field));
    QCOMPARE(m.RowOf(u"Porada"_qs)->checkState(0), Qt::Checked);

    m.RowOf(u"Porada"_qs)->setCheckState(0, Qt::Unchecked);
    m.Refresh();
    QVERIFY(!m.Popup(field));
  }

  // Hiding the program into the tray takes its pop-ups along without closing them: no refresh
  // meanwhile brings them back, the program's return does. Only the user's own close turns a
  // reminder off.
  void popupsHideAndComeBackWithTheProgram() {
    TrayPresent tray;
    TMain m;
    m.W.Options().optShowSysTrayIcon = true;
    m.W.Options().optShowFieldDetailsOnTaskBar = false;
    m.W.Tray()->SetActive(true);
    m.NewProject();
    TQvField *field = m.AddEvent(T0 - 1.0 / 24, u"Porada"_qs, u"Práce"_qs, true);
    m.Refresh();
    QPointer<TfrmFieldDetails> popup = m.Popup(field);
    QVERIFY(popup);

    m.W.Tray()->HideApplication();
    QVERIFY(!m.W.isVisible());
    QVERIFY(!popup->isVisible());
    QVERIFY(!field->UserChangeDetailsVisibility());
    m.Refresh();
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());

    m.W.Tray()->ShowApplication();
    m.Settle();
    QVERIFY(m.W.isVisible());
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QVERIFY(!field->UserChangeDetailsVisibility());

    popup->close();
    QVERIFY(field->UserChangeDetailsVisibility());
    m.Refresh();
    QVERIFY(!m.Popup(field));
  }

  // The desktop reports a double click as a click and then the double click: the click has
  // already shown a hidden program, and the double click must not hide it again. A shown
  // program is hidden by the double click, as the option asks.
  void trayDoubleClick_data() {
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("clickFirst");
    QTest::addColumn<bool>("shownAfter");
    QTest::newRow("hidden, click and double click") << true << true << true;
    QTest::newRow("hidden, double click alone") << true << false << true;
    QTest::newRow("shown, click and double click") << false << true << false;
  }
  void trayDoubleClick() {
    QFETCH(bool, hidden);
    QFETCH(bool, clickFirst);
    QFETCH(bool, shownAfter);
    TrayPresent tray;
    TMain m;
    m.W.Tray()->SetActive(true);
    m.W.Tray()->SetAutoHide(true);
    if (hidden)
      m.W.Tray()->HideApplication();
    QCOMPARE(m.W.isVisible(), !hidden);
    if (clickFirst)
      m.W.Tray()->ActivatedHandler(QSystemTrayIcon::Trigger);
    m.W.Tray()->ActivatedHandler(QSystemTrayIcon::DoubleClick);
    QCOMPARE(m.W.isVisible(), shownAfter);
    QCOMPARE(m.W.Tray()->ApplicationVisible(), shownAfter);
  }

  // The window comes back from the tray, or from the task bar where no tray is, in the state it
  // left: maximised stays maximised, also when the window manager forgot the state of the
  // hidden window.
  void restoredAsItLeft_data() {
    QTest::addColumn<bool>("trayThere");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("maximised");
    for (const bool maximised : {true, false}) {
      const char *state = maximised ? "maximised" : "normal";
      QTest::addRow("%s, hidden into the tray", state) << true << u"hide"_qs << maximised;
      QTest::addRow("%s, minimised into the tray", state) << true << u"minimise"_qs << maximised;
      QTest::addRow("%s, hidden, its state forgotten", state)
          << true << u"hide, state forgotten"_qs << maximised;
      QTest::addRow("%s, minimised without a tray", state) << false << u"hide"_qs << maximised;
    }
  }
  void restoredAsItLeft() {
    QFETCH(bool, trayThere);
    QFETCH(QString, how);
    QFETCH(bool, maximised);
    TrayPresent tray([trayThere] { return trayThere; });
    TMain m;
    m.W.Options().optShowSysTrayIcon = true;
    m.W.Tray()->SetActive(true);
    m.W.Tray()->SetAutoHide(true);
    if (maximised)
      m.W.showMaximized();
    QTRY_COMPARE(m.W.isMaximized(), maximised);
    if (how == u"minimise"_qs)
      m.W.showMinimized();
    else
      m.ui()->actViewHideMainWindow->trigger();
    if (trayThere)
      QTRY_VERIFY(!m.W.isVisible());
    else
      QTRY_VERIFY(m.W.isMinimized());
    if (how == u"hide, state forgotten"_qs)
      m.W.setWindowState(Qt::WindowNoState);
    m.W.Tray()->ActivatedHandler(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(m.W.isVisible());
    QTRY_VERIFY(!m.W.isMinimized());
    QCOMPARE(m.W.isMaximized(), maximised);
  }

  // A notification area that appears after start-up (a panel started after the program)
  // receives the icon the options asked for; until then nothing hides into it.
  void trayAppearingLaterGetsTheIcon() {
    bool trayThere = false;
    TrayPresent tray([&trayThere] { return trayThere; });
    TMain m;
    m.W.Tray()->SetActive(true);
    QVERIFY(!m.W.Tray()->CanHide());
    trayThere = true;
    QVERIFY(m.W.Tray()->CanHide());
    m.W.Tray()->HideApplication();
    QVERIFY(!m.W.isVisible());
    QVERIFY(!m.W.Tray()->ApplicationVisible());
  }

  // Reminders opening one after the other step away from each other, and none leaves the work
  // area, not even when the one before stands at its corner.
  void popupsCascade_data() {
    QTest::addColumn<bool>("firstAtTheCorner");
    QTest::newRow("over the window") << false;
    QTest::newRow("the first at the bottom right corner") << true;
  }
  void popupsCascade() {
    QFETCH(bool, firstAtTheCorner);
    TMain m;
    m.NewProject();
    TQvField *first = m.AddEvent(T0 - 1.0 / 24, u"První"_qs, u"Práce"_qs, true);
    TQvField *second = m.AddEvent(T0 + 1.0 / 24, u"Druhá"_qs, u"Práce"_qs, true);
    m.Refresh();
    TfrmFieldDetails *a = m.Popup(first);
    QVERIFY(a);
    const QRect area = a->screen()->availableGeometry();
    if (firstAtTheCorner)
      a->move(area.bottomRight() - QPoint(a->frameGeometry().width(), a->frameGeometry().height()) +
              QPoint(1, 1));
    m.Clock.Set(T0 + 1.0 / 24);
    m.Refresh();
    TfrmFieldDetails *b = m.Popup(second);
    QVERIFY(b);
    QVERIFY(m.Popup(first));
    QVERIFY(a->pos() != b->pos());
    QVERIFY2(area.contains(a->frameGeometry()), "first");
    QVERIFY2(area.contains(b->frameGeometry()), "second");
  }

  // F1 opens the page of the window it is pressed in.
  void helpKey_data() {
    QTest::addColumn<bool>("inPopup");
    QTest::addColumn<QString>("page");
    QTest::newRow("main window") << false << u"hlavni-okno.html"_qs;
    QTest::newRow("pop-up") << true << u"pripominka.html"_qs;
  }
  void helpKey() {
    QFETCH(bool, inPopup);
    QFETCH(QString, page);
    TMain m;
    m.NewProject();
    TQvField *field = m.AddEvent(T0 - 1.0 / 24, u"Porada"_qs, u"Práce"_qs, true);
    m.Refresh();
    QList<QUrl> opened;
    const Platform::UrlOpenHandler before = Platform::SetUrlOpenHandler([&](const QUrl &url) {
      opened << url;
      return true;
    });
    QWidget *window = inPopup ? static_cast<QWidget *>(m.Popup(field)) : &m.W;
    QVERIFY(window);
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::keyClick(window->windowHandle(), Qt::Key_F1);
    Platform::SetUrlOpenHandler(before);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.front().fileName(), page);
  }

  // The moment to postpone to starts from the program's clock each time another event becomes
  // selected, not from when the window was made.
  void postponeMomentFollowsTheClock() {
    TMain m;
    m.NewProject();
    m.AddEvent(T0 + 1.0 / 24, u"První"_qs);
    m.AddEvent(T0 + 2.0 / 24, u"Druhá"_qs);
    m.Clock.Set(DateTime::EncodeDateTime(2030, 10, 11, 17, 45, 30, 0));
    m.Refresh();
    QDateEdit *date = m.ui()->txtFieldRemindLaterAbsoluteDate;
    QTimeEdit *time = m.ui()->txtFieldRemindLaterAbsoluteTime;
    QCOMPARE(date->date(), QDate(2030, 10, 11));
    QCOMPARE(time->time(), QTime(17, 45, 30));

    // A refresh keeps what the user typed while the same event stays selected.
    time->setTime(QTime(20, 0, 0));
    m.Clock.Set(DateTime::EncodeDateTime(2030, 10, 12, 8, 0, 0, 0));
    m.Refresh();
    QCOMPARE(time->time(), QTime(20, 0, 0));

    m.ui()->lwFields->setCurrentItem(m.RowOf(u"Druhá"_qs));
    QCOMPARE(date->date(), QDate(2030, 10, 12));
    QCOMPARE(time->time(), QTime(8, 0, 0));
  }

  // --- controls and info bar ------------------------------------------------------------------

  void infoBar_data() {
    QTest::addColumn<bool>("project");
    QTest::addColumn<bool>("database");
    QTest::addColumn<int>("dueEvents");
    QTest::addColumn<int>("futureEvents");
    QTest::addColumn<bool>("dueOnly");
    QTest::addColumn<QString>("text");
    QTest::newRow("no project") << false << false << 0 << 0 << false << NoProjectHint;
    QTest::newRow("no database") << true << false << 0 << 0 << false << NoDatabaseHint;
    QTest::newRow("no event") << true << true << 0 << 0 << false << NoEventHint;
    QTest::newRow("no event, due only") << true << true << 0 << 0 << true << NoEventHint;
    QTest::newRow("due only hides one") << true << true << 1 << 1 << true << DueOnlyHint;
    QTest::newRow("due only hides two") << true << true << 1 << 2 << true << DueOnlyHint;
    QTest::newRow("due only hides three") << true << true << 1 << 3 << true << QString();
    QTest::newRow("due only hides none") << true << true << 2 << 0 << true << QString();
    QTest::newRow("future events, no filter") << true << true << 0 << 2 << false << QString();
  }
  void infoBar() {
    QFETCH(bool, project);
    QFETCH(bool, database);
    QFETCH(int, dueEvents);
    QFETCH(int, futureEvents);
    QFETCH(bool, dueOnly);
    QFETCH(QString, text);
    TMain m;
    if (project)
      m.NewProject(u"p.klp"_qs, database ? u"db.kld"_qs : QString());
    for (int i = 0; i < dueEvents; ++i)
      m.AddEvent(T0 - (i + 1) / 24.0, u"Hotovo %1"_qs.arg(i));
    for (int i = 0; i < futureEvents; ++i)
      m.AddEvent(T0 + (i + 1) / 24.0, u"Později %1"_qs.arg(i));
    m.ui()->cbFilterTimeActive->setChecked(dueOnly);
    m.Refresh();
    QCOMPARE(m.InfoBar(), text);
  }

  // The bar is as tall as its icon and text need at the window's width: one line of text when
  // it fits on one, more when the window is narrow; the lists below take the rest.
  void infoBarFitsItsText_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("lines");
    QTest::newRow("wide") << 1000 << 1;
    QTest::newRow("narrow") << 300 << 2;
  }
  void infoBarFitsItsText() {
    QFETCH(int, width);
    QFETCH(int, lines);
    TMain m;
    m.W.resize(width, 500);
    m.Refresh();
    QTest::qWait(20);
    const QFrame *bar = m.ui()->pnlInfoBar;
    const QLabel *text = m.ui()->txtInfoBar;
    QVERIFY(bar->isVisible());
    QCOMPARE(text->heightForWidth(text->width()) / text->fontMetrics().lineSpacing(), lines);
    QCOMPARE(bar->height(), bar->heightForWidth(bar->width()));
  }

  void enabledControls_data() {
    QTest::addColumn<bool>("project");
    QTest::addColumn<bool>("event");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QString>("detail");
    const QStringList always{u"actFileNew"_qs, u"actFileOpen"_qs, u"actFileRefresh"_qs,
                             u"actFileExit"_qs};
    const QStringList projectOnes{u"actFileSave"_qs, u"actFileSaveAs"_qs,  u"actFileReload"_qs,
                                  u"lstFiles"_qs,    u"lstCathegories"_qs, u"lwFields"_qs};
    const QStringList databaseOnes{u"cbFilterLeftActive"_qs, u"cbFilterTimeActive"_qs,
                                   u"cbFilterTextActive"_qs, u"txtFilterText"_qs,
                                   u"actFieldAdd"_qs};
    const QStringList eventOnes{u"actFieldEdit"_qs,
                                u"actFieldDuplicate"_qs,
                                u"actFieldDelete"_qs,
                                u"actFieldDone"_qs,
                                u"lblDetails"_qs,
                                u"txtFieldDescription"_qs,
                                u"cmdFieldRemindLaterAbsolute"_qs,
                                u"txtFieldRemindLaterAbsoluteDate"_qs,
                                u"cmdFieldRemindLaterRelative"_qs,
                                u"txtFieldRemindLaterRelativeNumber"_qs,
                                u"txtFieldRemindLaterRelativeType"_qs};
    const QString none = u"[ Žádná položka není vybrána. ]"_qs;
    QTest::newRow("no project") << false << false << always
                                << projectOnes + databaseOnes + eventOnes << none;
    QTest::newRow("one database, no event")
        << true << false << always + projectOnes + databaseOnes << eventOnes << none;
    QTest::newRow("an event selected")
        << true << true << always + projectOnes + databaseOnes + eventOnes << QStringList()
        << u"Porada v 10"_qs;
  }
  void enabledControls() {
    QFETCH(bool, project);
    QFETCH(bool, event);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    QFETCH(QString, detail);
    TMain m;
    if (project)
      m.NewProject();
    if (event)
      m.AddEvent(T0 + 1.0 / 24, u"Porada\r\nv 10"_qs);
    m.Refresh();
    auto isEnabled = [&m](const QString &name) {
      QObject *o = m.W.findChild<QObject *>(name);
      if (auto *a = qobject_cast<QAction *>(o))
        return a->isEnabled();
      return qobject_cast<QWidget *>(o)->isEnabled();
    };
    for (const QString &name : enabled)
      QVERIFY2(isEnabled(name), qPrintable(name));
    for (const QString &name : disabled)
      QVERIFY2(!isEnabled(name), qPrintable(name));
    // The list shows a two-line description on one line; the detail memo keeps it whole.
    if (event) {
      QCOMPARE(m.Rows(), QStringList{detail});
      QCOMPARE(m.ui()->txtFieldDescription->toPlainText(), u"Porada\nv 10"_qs);
      // The first selection fills the postpone period from the options.
      QCOMPARE(m.ui()->txtFieldRemindLaterRelativeNumber->value(), 15);
    } else {
      QCOMPARE(m.ui()->txtFieldDescription->toPlainText(), detail);
    }
  }

  // The postpone presets come from the options when a selection begins and are the user's while
  // one event follows another; the two buttons move the selected event's reminder and save it.
  void postpone() {
    TMain m;
    m.NewProject();
    TQvField *first = m.AddEvent(T0 + 1.0 / 24, u"První"_qs);
    TQvField *second = m.AddEvent(T0 + 2.0 / 24, u"Druhá"_qs);
    m.Refresh();
    QCOMPARE(m.W.GetSelectedFieldID(), first->ID());
    QSpinBox *number = m.ui()->txtFieldRemindLaterRelativeNumber;
    QComboBox *period = m.ui()->txtFieldRemindLaterRelativeType;
    QCOMPARE(number->value(), 15);
    QCOMPARE(PeriodLists::GetPeriodListValue(period), qvfptMinutes);

    number->setValue(2);
    PeriodLists::SetPeriodListValue(period, qvfptHours);
    m.ui()->lwFields->setCurrentItem(m.RowOf(u"Druhá"_qs));
    QCOMPARE(m.W.GetSelectedFieldID(), second->ID());
    QCOMPARE(number->value(), 2);
    QCOMPARE(PeriodLists::GetPeriodListValue(period), qvfptHours);
    m.ui()->cmdFieldRemindLaterRelative->click();
    QCOMPARE(second->RemindTime(), T0 + 2.0 / 24);
    QCOMPARE(first->RemindTime(), T0 + 1.0 / 24);
    QVERIFY(!m.W.Files()->AnyChanged());

    m.ui()->txtFieldRemindLaterAbsoluteDate->setDate(QDate(2030, 10, 12));
    m.ui()->txtFieldRemindLaterAbsoluteTime->setTime(QTime(7, 30, 15));
    m.ui()->cmdFieldRemindLaterAbsolute->click();
    QCOMPARE(second->RemindTime(), DateTime::EncodeDateTime(2030, 10, 12, 7, 30, 15, 0));
    QVERIFY(!m.W.Files()->AnyChanged());
    QCOMPARE(m.W.LockCount(), 0);

    // A selection that ends and begins again starts from the options once more.
    m.ui()->lwFields->clearSelection();
    QVERIFY(!number->isEnabled());
    m.ui()->lwFields->setCurrentItem(m.RowOf(u"První"_qs));
    QCOMPARE(number->value(), 15);
    QCOMPARE(PeriodLists::GetPeriodListValue(period), qvfptMinutes);
  }

  // The postpone boxes take every date an event holds, before 1899 too, and the reminder comes
  // at the very moment typed.
  void postponeToAMomentOfOldTimes_data() {
    QTest::addColumn<QDateTime>("to");
    QTest::newRow("29.12.1899 06:00") << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    QTest::newRow("01.01.1700 08:00") << QDateTime(QDate(1700, 1, 1), QTime(8, 0));
  }
  void postponeToAMomentOfOldTimes() {
    QFETCH(QDateTime, to);
    TMain m;
    m.NewProject();
    TQvField *field = m.AddEvent(T0 + 1.0 / 24, u"První"_qs);
    m.Refresh();
    QCOMPARE(m.W.GetSelectedFieldID(), field->ID());
    m.ui()->txtFieldRemindLaterAbsoluteDate->setDate(to.date());
    m.ui()->txtFieldRemindLaterAbsoluteTime->setTime(to.time());
    m.ui()->cmdFieldRemindLaterAbsolute->click();
    QCOMPARE(DateTime::ToQDateTime(field->RemindTime()), to);
  }

  void panelVisibility_data() {
    QTest::addColumn<bool>("dbTab");
    QTest::addColumn<bool>("cathegoryTab");
    QTest::addColumn<bool>("filterPanel");
    QTest::addColumn<bool>("detailPanel");
    QTest::addColumn<bool>("tray");
    QTest::newRow("everything shown") << true << true << true << true << true;
    QTest::newRow("both tabs off hide the left panel") << false << false << true << false << false;
    QTest::newRow("one tab keeps the panel") << false << true << false << true << true;
  }
  void panelVisibility() {
    QFETCH(bool, dbTab);
    QFETCH(bool, cathegoryTab);
    QFETCH(bool, filterPanel);
    QFETCH(bool, detailPanel);
    QFETCH(bool, tray);
    TMain m;
    Ui::frmMain *ui = m.ui();
    ui->actViewDB->setChecked(dbTab);
    ui->actViewCathegory->setChecked(cathegoryTab);
    ui->actViewFilterPanel->setChecked(filterPanel);
    ui->actViewFieldDetails->setChecked(detailPanel);
    m.W.Options().optShowSysTrayIcon = tray;
    m.W.UpdateControls();
    QCOMPARE(ui->pnlMenu->isVisible(), dbTab || cathegoryTab);
    QCOMPARE(ui->pgMenu->isTabVisible(ui->pgMenu->indexOf(ui->tsDB)), dbTab);
    QCOMPARE(ui->pgMenu->isTabVisible(ui->pgMenu->indexOf(ui->tsCathegories)), cathegoryTab);
    QCOMPARE(ui->pnlListFilter->isVisible(), filterPanel);
    QCOMPARE(ui->pnlDetail->isVisible(), detailPanel);
    QCOMPARE(ui->actViewHideMainWindow->isVisible(), tray);
  }

  // --- saving and the project commands ----------------------------------------------------------

  void postRetriesAWriteProtectedFile_data() {
    QTest::addColumn<bool>("retry");
    QTest::newRow("retry after the protection is gone") << true;
    QTest::newRow("cancel keeps the change for the next save") << false;
  }
  void postRetriesAWriteProtectedFile() {
    QFETCH(bool, retry);
    TMainWriteProtected m;
    int lockWhileShown = -1;
    m.FileErrors.Then([&](TfrmFileError *dialog) {
      lockWhileShown = m.W.LockCount();
      QCOMPARE(dialog->Operation(), feoSave);
      // The file is there but cannot be written: the dialog offers to retry the save.
      QCOMPARE(dialog->windowTitle(), u"Nelze uložit projekt"_qs);
      SetWritable(m.Database, true);
      retry ? dialog->accept() : dialog->reject();
    });
    m.Event->SetDescription(u"Porada presunuta"_qs);
    m.W.Post(true);
    QCOMPARE(m.FileErrors.Shown, 1);
    QVERIFY(lockWhileShown > 0);
    QCOMPARE(m.W.LockCount(), 0);
    const QString project = m.Path(u"p.klp"_qs);
    if (retry) {
      QCOMPARE(DescriptionsOnDisk(project), QStringList{u"Porada presunuta"_qs});
      QVERIFY(!m.W.Files()->AnyChanged());
    } else {
      QCOMPARE(DescriptionsOnDisk(project), QStringList{u"Porada"_qs});
      QVERIFY(m.W.Files()->AnyChanged());
      m.W.Post(true);
      QCOMPARE(DescriptionsOnDisk(project), QStringList{u"Porada presunuta"_qs});
    }
    QCOMPARE(m.FileErrors.Unexpected, 0);
  }

  void newProjectWithoutDatabase() {
    TMain m;
    m.NewProject(u"old/p.klp"_qs);
    m.AddEvent(T0, u"Stará"_qs);
    m.W.Post(true);
    const QString fileName = m.Path(u"new/n.klp"_qs);
    QDir().mkpath(m.Path(u"new"_qs));
    m.Dialogs.Choose(fileName);
    m.Boxes.Answer(Platform::TMsgResult::No);
    m.W.actFileNewExecute();
    QCOMPARE(m.Dialogs.Requests.size(), size_t(1));
    QCOMPARE(m.Dialogs.Requests[0].Title, u"Nový projekt"_qs);
    QVERIFY(m.Dialogs.Requests[0].Kind == Platform::TFileDialogKind::Save);
    QCOMPARE(m.Boxes.Requests.back().Buttons, Platform::TMsgButtons::YesNo);
    QVERIFY(
        m.Boxes.Requests.back().Text.startsWith(u"Soubor s projektem byl úspěšně vytvořen."_qs));

    QVERIFY(QFile::exists(fileName));
    TQvFiles onDisk;
    onDisk.LoadFromFile(fileName);
    QCOMPARE(onDisk.Count(), 0);
    QCOMPARE(m.W.Files()->FileName(), fileName);
    QCOMPARE(m.W.GetFields()->Count(), 0);
    QCOMPARE(m.W.DialogsInitialDir(), m.Path(u"new"_qs) + u"/"_qs);
    m.Refresh();
    QCOMPARE(m.InfoBar(), NoDatabaseHint);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // The new project is said to be created only once its file is written. A folder that cannot
  // take the file (here a file stands where it was) shows the file error dialog, as any save
  // does; given up, nothing is said to have been created, and a retry that writes it is.
  void newProjectIsAnnouncedOnceWritten_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("announced");
    QTest::newRow("written") << u"writable"_qs << true;
    QTest::newRow("folder refuses, given up") << u"refuses"_qs << false;
    QTest::newRow("folder refuses, written at the retry") << u"mended"_qs << true;
  }
  void newProjectIsAnnouncedOnceWritten() {
    QFETCH(QString, folder);
    QFETCH(bool, announced);
    TMain m;
    const QString fileName = m.Path(u"new/n.klp"_qs);
    if (folder == u"writable"_qs)
      QDir().mkpath(m.Path(u"new"_qs));
    else
      WriteAll(m.Path(u"new"_qs), "a file where the folder should be");
    m.FileErrors.Then([&](TfrmFileError *dialog) {
      QCOMPARE(dialog->Operation(), feoSave);
      if (folder == u"mended"_qs) {
        QFile::remove(m.Path(u"new"_qs));
        QDir().mkpath(m.Path(u"new"_qs));
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
    const QString createdText = u"Soubor s projektem byl úspěšně vytvořen."_qs;
    QList<bool> existedWhenAnnounced;
    m.Boxes.WhileOpen = [&](const Platform::TMessageRequest &request) {
      if (request.Text.startsWith(createdText))
        existedWhenAnnounced << QFile::exists(fileName);
    };
    m.Boxes.Answer(Platform::TMsgResult::No);
    m.Dialogs.Choose(fileName);
    m.W.actFileNewExecute();
    QCOMPARE(m.FileErrors.Shown, int(folder != u"writable"_qs));
    QCOMPARE(existedWhenAnnounced, announced ? QList<bool>{true} : QList<bool>{});
    QCOMPARE(QFile::exists(fileName), announced);
    QCOMPARE(m.W.Files()->FileName(), fileName);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // A file that is not a project, at start-up or from the open command: the file error dialog
  // offers another file or giving up, and giving up leaves no project behind, not even one that
  // closing the program would try to write.
  void openFailure_data() {
    QTest::addColumn<bool>("atStartUp");
    QTest::addColumn<bool>("chooseAnother");
    QTest::newRow("open, cancel") << false << false;
    QTest::newRow("open, another file") << false << true;
    QTest::newRow("start-up, cancel") << true << false;
    QTest::newRow("start-up, another file") << true << true;
  }
  void openFailure() {
    QFETCH(bool, atStartUp);
    QFETCH(bool, chooseAnother);
    TMain m;
    const QString bad = m.Path(u"bad.klp"_qs);
    WriteAll(bad, "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<Fields>\r\n</Fields>\r\n");
    const QString good = m.Path(u"good.klp"_qs);
    {
      TQvFiles files;
      files.SetFileName(good);
      TQvFile *db = files.Add();
      db->SetFileName(m.Path(u"good.kld"_qs));
      TQvField *field = files.Fields()->Add();
      field->SetFileID(db->ID());
      field->SetDescription(u"Porada"_qs);
      // Due, so the due-only filter that a start-up sets does not hide it.
      field->SetTaskTime(T0 - 1.0 / 24);
      files.SaveToFile(QString(), false);
    }
    QString message;
    m.FileErrors.Then([&](TfrmFileError *dialog) {
      QCOMPARE(dialog->Operation(), feoOpen);
      QCOMPARE(dialog->FileName(), bad);
      message = dialog->Error()->Message();
      if (chooseAnother) {
        dialog->ui()->txtFile->setText(good);
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
    if (atStartUp) {
      m.W.StartUp({bad});
    } else {
      m.W.Files()->LoadFromFile(good);
      m.Dialogs.Choose(bad);
      m.W.actFileOpenExecute();
    }
    QCOMPARE(m.FileErrors.Shown, 1);
    QCOMPARE(message.startsWith(u"StartUp Project Load: "_qs), atStartUp);
    QVERIFY(message.contains(u"není ve správném formátu pro projekt"_qs));
    m.Refresh();
    if (chooseAnother) {
      QCOMPARE(m.W.Files()->FileName(), good);
      QCOMPARE(m.Rows(), QStringList{u"Porada"_qs});
    } else {
      QCOMPARE(m.W.Files()->FileName(), QString());
      QCOMPARE(m.W.Files()->Count(), 0);
      QCOMPARE(m.W.GetFields()->Count(), 0);
      QCOMPARE(m.InfoBar(), NoProjectHint);
    }
    QCOMPARE(m.W.LockCount(), 0);

    m.W.close();
    QCOMPARE(m.FileErrors.Shown, 1);
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), 0);
  }

  // While StartUp runs (here: the file error dialog of its project load), neither the window
  // nor the tray icon is there to start anything; both are once it has ended.
  void nothingIsOfferedBeforeStartUpEnds() {
    TrayPresent tray;
    MainWindowKit m({.Show = false});
    TfrmMain &w = m.W;
    bool windowShown = true, iconOffered = true, shownByTray = true;
    m.FileErrors.Then([&](TfrmFileError *dialog) {
      windowShown = w.isVisible();
      iconOffered = w.Tray()->Active();
      w.Tray()->ActivatedHandler(QSystemTrayIcon::Trigger);
      w.Tray()->ActivatedHandler(QSystemTrayIcon::DoubleClick);
      shownByTray = w.isVisible();
      dialog->reject();
    });
    w.Options().optShowSysTrayIcon = true;
    w.StartUp({m.Path(u"missing.klp"_qs)});
    QCOMPARE(m.FileErrors.Shown, 1);
    QVERIFY(!windowShown);
    QVERIFY(!iconOffered);
    QVERIFY(!shownByTray);
    QVERIFY(w.isVisible());
    QCOMPARE(w.Tray()->Active(), w.Options().optShowSysTrayIcon);
  }

  // A start hidden in the tray, as an autostart entry makes it, reminds at once, though the
  // update check's wait or the file error dialog let the timers run while the project was not
  // loaded yet; the refresh timer is armed for what falls due later.
  void hiddenStartReminds_data() {
    QTest::addColumn<bool>("updateCheck");
    QTest::addColumn<bool>("fileError");
    QTest::newRow("update check that fails") << true << false;
    QTest::newRow("file error dialog") << false << true;
    QTest::newRow("both") << true << true;
    QTest::newRow("neither") << false << false;
  }
  void hiddenStartReminds() {
    QFETCH(bool, updateCheck);
    QFETCH(bool, fileError);
    TrayPresent tray;
    MainWindowKit m({.SharedModule = true, .Show = false});
    const QString good = m.Path(u"good.klp"_qs);
    {
      TQvFiles files;
      files.SetFileName(good);
      TQvFile *db = files.Add();
      db->SetFileName(m.Path(u"good.kld"_qs));
      for (const auto &[description, time] :
           {std::pair{u"Porada"_qs, T0 - 1.0 / 24}, std::pair{u"Oběd"_qs, T0 + 1.0 / 24}}) {
        TQvField *field = files.Fields()->Add();
        field->SetFileID(db->ID());
        field->SetDescription(description);
        field->SetAutoShowDetails(true);
        field->SetTaskTime(time);
      }
      files.SaveToFile(QString(), false);
    }
    // The start-up reads its options from the file, as a run does.
    QVERIFY(m.W.LoadOptions());
    TMainOptions &o = m.W.Options();
    o.optShowSysTrayIcon = true;
    o.optRemoveFromTaskBarOnMinimize = true;
    o.optAutoCheckUpdate = updateCheck;
    o.optAutoCheckUpdateInterval = 1;
    o.optAutoCheckUpdateLastRun = T0 - 30;
    o.optAutoCheckUpdateConfirmRun = false;
    o.optAutoCheckUpdateShowErrors = false;
    m.W.SaveOptions(false);
    ScriptedHttp http;
    http.WaitMs = 50;
    m.FileErrors.Then([&](TfrmFileError *dialog) {
      dialog->ui()->txtFile->setText(good);
      dialog->accept();
    });
    const QString first = fileError ? m.Path(u"missing.klp"_qs) : good;
    m.W.StartUp({first, u"/WindowState"_qs, u"Minimize"_qs});
    QCOMPARE(http.Requests.size(), size_t(updateCheck));
    QCOMPARE(m.FileErrors.Shown, int(fileError));
    QVERIFY(!m.W.isVisible());
    QVERIFY(!m.W.Tray()->ApplicationVisible());
    m.Settle();
    QCOMPARE(m.W.Files()->FileName(), good);
    QVERIFY(m.Popup(m.W.GetFields()->Items(0)));
    QVERIFY(!m.Popup(m.W.GetFields()->Items(1)));
    QVERIFY(m.W.RefreshTimer()->isActive());
    QCOMPARE(m.W.Tray()->IconIndex(), 1);
  }

  // The desktop theme's pictures are looked up only once the window shows its counts, as the
  // look-up keeps the window thread busy a while: until then the bundled ones stand in, and the
  // window's actions take the theme's afterwards.
  void themePicturesAfterTheCountedTitle() {
    QTemporaryDir themes;
    const QString folder = themes.filePath(u"probe/16x16/actions"_qs);
    QVERIFY(QDir().mkpath(folder));
    QFile index(themes.filePath(u"probe/index.theme"_qs));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=probe\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    QVERIFY(picture.save(folder + u"/document-new.png"_qs));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    const auto restore = qScopeGuard([&] {
      QIcon::setThemeSearchPaths(searchPaths);
      QIcon::setThemeName(theme);
    });
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(u"probe"_qs);

    MainWindowKit m({.SharedModule = true, .Show = false});
    m.W.Options().optShowCountInAppTitle = true;
    QStringList namesAtTitle;
    QObject::connect(&m.W, &QWidget::windowTitleChanged, &m.W, [&](const QString &title) {
      if (namesAtTitle.isEmpty() && title.front().isDigit())
        namesAtTitle << m.Shared->Image(TDMShared::imgNew).name();
    });
    m.W.StartUp({});
    m.Settle();
    QCOMPARE(namesAtTitle, QStringList{QString()});
    QTRY_COMPARE(m.Shared->Image(TDMShared::imgNew).name(), u"document-new"_qs);
    QAction *newProject = nullptr;
    for (QAction *action : m.W.findChildren<QAction *>())
      if (action->property("imageIndex") == QVariant(int(TDMShared::imgNew)))
        newProject = action;
    QVERIFY(newProject);
    QCOMPARE(newProject->icon().name(), u"document-new"_qs);
    QVERIFY(!m.Shared->Image(TDMShared::imgCopy).pixmap(16, 16).isNull());
  }

  // The project commands never name a file they could not write back.
  void projectDialogsRefuseReadOnlyFiles() {
    TMain m;
    m.NewProject();
    m.W.actFileNewExecute();
    m.W.actFileOpenExecute();
    m.W.actFileSaveAsExecute();
    QCOMPARE(m.Dialogs.Requests.size(), size_t(3));
    for (const Platform::TFileDialogRequest &r : m.Dialogs.Requests)
      QVERIFY2(r.Options.NoReadOnlyReturn, qPrintable(r.Title));
  }

  // A save that failed and was given up leaves changes only in memory. Replacing the project
  // tries the save once more and, when it fails again, asks before the changes go.
  void replacingTheProjectKeepsUnsavedChanges_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("drop");
    QTest::newRow("new, kept") << u"new"_qs << false;
    QTest::newRow("new, dropped") << u"new"_qs << true;
    QTest::newRow("open, kept") << u"open"_qs << false;
    QTest::newRow("open, dropped") << u"open"_qs << true;
  }
  void replacingTheProjectKeepsUnsavedChanges() {
    QFETCH(QString, command);
    QFETCH(bool, drop);
    TMainWriteProtected m;
    const QString other = m.Path(u"other.klp"_qs);
    {
      TQvFiles files;
      files.SetFileName(other);
      files.SaveToFile(QString(), false);
    }
    m.FileErrors.Then([](TfrmFileError *dialog) { dialog->reject(); });
    m.FileErrors.Then([](TfrmFileError *dialog) { dialog->reject(); });
    m.Event->SetDescription(u"Porada presunuta"_qs);
    m.W.Post(true);
    QCOMPARE(m.FileErrors.Shown, 1);

    const size_t boxesBefore = m.Boxes.Requests.size();
    m.Boxes.Answer(drop ? Platform::TMsgResult::Yes : Platform::TMsgResult::No);
    m.Boxes.Answer(Platform::TMsgResult::No);
    if (command == u"new"_qs) {
      m.Dialogs.Choose(m.Path(u"n.klp"_qs));
      m.W.actFileNewExecute();
    } else {
      m.Dialogs.Choose(other);
      m.W.actFileOpenExecute();
    }
    QCOMPARE(m.FileErrors.Shown, 2);
    QVERIFY(m.Boxes.Requests.size() > boxesBefore);
    const Platform::TMessageRequest &asked = m.Boxes.Requests.at(boxesBefore);
    QVERIFY(asked.Text.startsWith(u"Změny v projektu se nepodařilo uložit."_qs));
    QCOMPARE(asked.Buttons, Platform::TMsgButtons::YesNo);
    // Enter keeps the changes.
    QVERIFY(asked.NoIsDefault);
    if (drop) {
      QVERIFY(m.W.Files()->FileName() != m.Path(u"p.klp"_qs));
    } else {
      QCOMPARE(m.W.Files()->FileName(), m.Path(u"p.klp"_qs));
      QVERIFY(m.W.Files()->AnyChanged());
      QCOMPARE(m.W.GetFields()->Items(0)->Description(), u"Porada presunuta"_qs);
      SetWritable(m.Database, true);
      m.W.Post(true);
      QCOMPARE(DescriptionsOnDisk(m.Path(u"p.klp"_qs)), QStringList{u"Porada presunuta"_qs});
    }
    SetWritable(m.Database, true);
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.FileErrors.Unexpected, 0);
  }

  // A database marked read-only is never written, so an event changed in it is nothing a save
  // could lose: New and Open replace the project without asking about a failed save.
  void readOnlyDatabaseChangedInMemoryIsNoUnsavedChange_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("new") << u"new"_qs;
    QTest::newRow("open") << u"open"_qs;
  }
  void readOnlyDatabaseChangedInMemoryIsNoUnsavedChange() {
    QFETCH(QString, command);
    TMain m;
    m.NewProject();
    TQvField *event = m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs);
    m.W.Post(true);
    m.W.Files()->GetItem(0)->SetReadOnly(true);
    m.W.Post(true);
    QVERIFY(!m.W.Files()->AnyChanged());
    const QByteArray onDisk = ReadAll(m.Path(u"db.kld"_qs));
    event->SetDescription(u"Porada presunuta"_qs);
    m.W.Post(true);
    QCOMPARE(ReadAll(m.Path(u"db.kld"_qs)), onDisk);
    QVERIFY(!m.W.Files()->AnyChanged());

    const QString other = m.Path(u"other.klp"_qs);
    {
      TQvFiles files;
      files.SetFileName(other);
      files.SaveToFile(QString(), false);
    }
    const size_t boxesBefore = m.Boxes.Requests.size();
    if (command == u"new"_qs) {
      m.Dialogs.Choose(m.Path(u"n.klp"_qs));
      m.Boxes.Answer(Platform::TMsgResult::No);
      m.W.actFileNewExecute();
    } else {
      m.Dialogs.Choose(other);
      m.W.actFileOpenExecute();
    }
    for (size_t i = boxesBefore; i < m.Boxes.Requests.size(); ++i)
      QVERIFY2(!m.Boxes.Requests[i].Text.startsWith(u"Změny v projektu"_qs),
               qPrintable(m.Boxes.Requests[i].Text));
    QCOMPARE(m.W.Files()->FileName(), command == u"new"_qs ? m.Path(u"n.klp"_qs) : other);
    QCOMPARE(m.FileErrors.Shown, 0);
  }

  void saveAsIntoAnotherFolder() {
    TMain m;
    m.NewProject(u"a/p.klp"_qs, u"a/db.kld"_qs);
    m.AddEvent(T0 + 1.0 / 24, u"Porada"_qs);
    m.W.Post(true);
    const QString target = m.Path(u"b/q.klp"_qs);
    QDir().mkpath(m.Path(u"b"_qs));
    m.Dialogs.Choose(target);
    m.W.actFileSaveAsExecute();
    QCOMPARE(m.Dialogs.Requests.at(0).Title, u"Uložit projekt jako"_qs);
    QCOMPARE(m.W.Files()->FileName(), target);
    QCOMPARE(m.W.DialogsInitialDir(), m.Path(u"b"_qs) + u"/"_qs);

    QVERIFY(ReadAll(target).contains("<FileName>../a/db.kld</FileName>"));
    TQvFiles onDisk;
    onDisk.LoadFromFile(target);
    QCOMPARE(onDisk.Count(), 1);
    QCOMPARE(onDisk.Items(0)->FileName(), m.Path(u"a/db.kld"_qs));
    QCOMPARE(DescriptionsOnDisk(target), QStringList{u"Porada"_qs});
    QCOMPARE(m.W.LockCount(), 0);
  }

  // Only the close box asks, and only with the option on; No keeps the window and changes
  // nothing. The Exit command never asks.
  void closeConfirmation_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("byCloseBox");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    const int yes = int(Platform::TMsgResult::Yes);
    const int no = int(Platform::TMsgResult::No);
    QTest::newRow("close box, answered No") << true << true << no << true << false;
    QTest::newRow("close box, answered Yes") << true << true << yes << true << true;
    QTest::newRow("close box, option off") << false << true << no << false << true;
    QTest::newRow("Exit command") << true << false << no << false << true;
  }
  void closeConfirmation() {
    QFETCH(bool, confirm);
    QFETCH(bool, byCloseBox);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    TMain m;
    m.NewProject();
    m.W.Options().optConfirmProgramExit = confirm;
    m.Boxes.Answer(Platform::TMsgResult(answer));
    const size_t boxesBefore = m.Boxes.Requests.size();
    bool accepted = false;
    if (byCloseBox) {
      // What the window system delivers for the close box: a spontaneous close event (sending
      // it would take the mark away).
      QCloseEvent event;
      QSpontaneKeyEvent::setSpontaneous(&event);
      QCoreApplication::instance()->notify(&m.W, &event);
      accepted = event.isAccepted();
    } else {
      m.ui()->actFileExit->trigger();
      accepted = !m.W.isVisible();
    }
    QCOMPARE(m.Boxes.Requests.size(), boxesBefore + (asked ? 1 : 0));
    if (asked) {
      QCOMPARE(m.Boxes.Requests.back().Text, u"Opravdu si přejete ukončit program?"_qs);
      QCOMPARE(m.Boxes.Requests.back().Buttons, Platform::TMsgButtons::YesNo);
    }
    QCOMPARE(accepted, closed);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // A save the user cancelled left the change in memory only: closing tries it once more.
  void closingSavesWhatACancelledSaveLeft() {
    TMainWriteProtected m;
    m.FileErrors.Then([](TfrmFileError *dialog) { dialog->reject(); });
    m.Event->SetDescription(u"Porada zrusena"_qs);
    m.W.Post(true);
    QCOMPARE(m.FileErrors.Shown, 1);
    SetWritable(m.Database, true);
    m.W.close();
    QCOMPARE(m.FileErrors.Shown, 1);
    QCOMPARE(DescriptionsOnDisk(m.Path(u"p.klp"_qs)), QStringList{u"Porada zrusena"_qs});
  }

  // At the end of the process the events and the list's rows are left unfreed: the window goes
  // without them, and the list, out of the window, still holds its rows afterwards.
  void leavingToExitKeepsTheRowsPastTheWindow() {
    QTreeWidget *list = nullptr;
    {
      TMain m;
      m.NewProject();
      for (const QString &text : {u"Porada"_qs, u"Oběd"_qs, u"Nákup"_qs})
        m.AddEvent(T0 + 1.0 / 24, text);
      m.Refresh();
      list = m.ui()->lwFields;
      QCOMPARE(list->topLevelItemCount(), 3);
      m.W.LeaveToExit();
      QCOMPARE(m.W.GetFields()->Count(), 0);
      QVERIFY(!list->parent());
    }
    QCOMPARE(list->topLevelItemCount(), 3);
  }

  // Closing ends the program whatever its last saves do: a failure is reported, and the event
  // loop stops all the same, so no hidden window is left behind that nothing on screen could end.
  void closingEndsTheProgramWhenALastSaveFails_data() {
    QTest::addColumn<QString>("failing");
    QTest::newRow("layout, options file write-protected") << u"options file"_qs;
    QTest::newRow("layout, options folder cannot be made") << u"options folder"_qs;
    QTest::newRow("project, an error no retry covers") << u"project"_qs;
  }
  void closingEndsTheProgramWhenALastSaveFails() {
    QFETCH(QString, failing);
    const bool layout = failing != u"project"_qs;
    MainWindowKit m({.SharedModule = layout, .ReadOptions = layout, .OpenProject = !layout});
    const QString optionsFile = TDMShared::OptionsFileName();
    const QString optionsFolder = QFileInfo(optionsFile).absolutePath();
    // Undone whatever the outcome: the configuration folder and the application outlive the test.
    struct TRestore {
      QString Folder;
      ~TRestore() {
        QFile::remove(Folder);
        Platform::SetFileWriteHook({});
        QGuiApplication::setQuitOnLastWindowClosed(true);
      }
    } restore{optionsFolder};
    // As the program runs: only an explicit quit ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Broken right before the close, so no save of the window's showing meets the fault first.
    const auto breakTheLastSave = [&] {
      if (failing == u"options file"_qs) {
        m.W.SaveOptions(false);
        SetWritable(optionsFile, false);
      } else if (failing == u"options folder"_qs) {
        QVERIFY(QDir(optionsFolder).removeRecursively());
        WriteAll(optionsFolder, "a file where the folder should be");
      } else {
        m.AddEvent(T0 + 1, u"Porada"_qs);
        Platform::SetFileWriteHook(
            [](QFileDevice &, const QByteArray &) { throw EInOutError(u"Disk gone"_qs); });
      }
      // A resize just before: its layout save still waits when the window closes.
      m.W.FormResize();
    };

    bool loopWentOn = false;
    QObject afterClose;
    QTimer::singleShot(0, &m.W, [&] {
      breakTheLastSave();
      m.W.close();
      QTimer::singleShot(0, &afterClose, [&] {
        loopWentOn = true;
        QCoreApplication::exit(1);
      });
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!loopWentOn);
    QVERIFY(!m.W.isVisible());
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), 1);
  }

  // A command that writes without asking first still cannot reach a file of the open project:
  // the write refuses it, and the user is told why as the commands tell it, not in an error
  // report.
  void writeThatForgotToAskIsRefusedAndTold() {
    TMain m;
    m.NewProject();
    const QByteArray before = ReadAll(m.Path(u"db.kld"_qs));
    int reports = 0;
    const TExceptionDialogHook showHook =
        std::exchange(ExceptionDialogShowHook, [&reports] { ++reports; });
    const QString typed = m.Path(u"./db.kld"_qs);
    QTimer::singleShot(0, &m.W, [&typed] { Platform::WriteFile(typed, "Popis,Datum"); });
    m.Settle();
    ExceptionDialogShowHook = showHook;

    QCOMPARE(m.Boxes.Texts(),
             QStringList{u"Databázový soubor (%1) je již součástí projektu."_qs.arg(typed)});
    QCOMPARE(m.Boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
    QCOMPARE(reports, 0);
    QCOMPARE(ReadAll(m.Path(u"db.kld"_qs)), before);
  }
};

OSTRIX_TEST_MAIN_IN_PROGRAM_APPLICATION(tst_frmMain)
#include "tst_frmMain.moc"
