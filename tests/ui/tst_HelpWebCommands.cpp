#include "MainWindowTestKit.h"
#include "WebStandIns.h"
#include "ostrix_config.h"
#include "u_QvFileLib.h"
#include "u_WebRoutines.h"

#include <QAction>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray VersionFile(const QString &number) {
  return (u"<Versions><Version><Number>"_s + number + u"</Number></Version></Versions>"_s).toUtf8();
}

} // namespace

class tst_HelpWebCommands : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    InitAppInfo();
    QuietOffscreenWarnings();
  }

  void webCommandsOpenTheirAddressesUnderTheLock_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("opened");
    const QString tail = u"&from="_s + App.FileName + u"&version="_s + App.Version;
    const QString base = QStringLiteral(OSTRIX_REDIRECT_URL);
    QTest::newRow("product page") << u"actHelpVisitWWW"_s << base + u"?to="_s + App.FileName + tail;
    QTest::newRow("forum") << u"actHelpForum"_s << base + u"?to=Forum"_s + tail;
    QTest::newRow("donation") << u"actHelpDonation"_s << base + u"?to=Donation"_s + tail;
    QTest::newRow("mail to the maker")
        << u"actHelpIssueTracker"_s << u"mailto:"_s + QStringLiteral(OSTRIX_SUPPORT_EMAIL);
  }
  void webCommandsOpenTheirAddressesUnderTheLock() {
    QFETCH(QString, action);
    QFETCH(QString, opened);
    TDMShared dm;
    QStringList events;
    dm.OnLockTimers = [&](bool lockIt) { events << (lockIt ? u"lock"_s : u"unlock"_s); };
    UrlRecorder opener;
    opener.Success = false; // a failing desktop still lowers the lock
    ScriptedBoxes boxes;
    QAction *a = action == u"actHelpForum"_s          ? dm.actHelpForum
                 : action == u"actHelpDonation"_s     ? dm.actHelpDonation
                 : action == u"actHelpIssueTracker"_s ? dm.actHelpIssueTracker
                                                      : dm.actHelpVisitWWW;
    // The forum's command stands in no menu: hidden, it cannot be triggered, only run.
    if (a->isVisible()) {
      QVERIFY(a->isEnabled());
      a->trigger();
    } else {
      dm.actHelpForumExecute();
    }
    QCOMPARE(opener.Opened, QStringList{opened});
    QCOMPARE(events, (QStringList{u"lock"_s, u"unlock"_s}));
    // and tells the user where to go by hand.
    QCOMPARE(boxes.Requests.size(), size_t(1));
    QVERIFY(boxes.Requests[0].Text.contains(opened.mid(opened.indexOf(u':') + 1)));
  }

  void manualUpdateCheckShowsEverything() {
    TDMShared dm;
    QStringList events;
    dm.OnLockTimers = [&](bool lockIt) { events << (lockIt ? u"lock"_s : u"unlock"_s); };
    ScriptedHttp http;
    ScriptedBoxes boxes;
    dm.actHelpAutoCheckUpdate->trigger();
    QCOMPARE(http.Requests.size(), size_t(1));
    // Errors are shown: no server answered.
    QCOMPARE(boxes.Count(Platform::TMsgIcon::Error), 1);
    // Up to date is said too, and nobody is asked before going online.
    http.Answer(200, VersionFile(QStringLiteral(OSTRIX_VERSION_STRING)));
    dm.actHelpAutoCheckUpdate->trigger();
    QCOMPARE(boxes.Count(Platform::TMsgIcon::Information), 1);
    QCOMPARE(boxes.Count(Platform::TMsgIcon::Question), 0);
    QCOMPARE(events, (QStringList{u"lock"_s, u"unlock"_s, u"lock"_s, u"unlock"_s}));
  }

  // The automatic check at start-up: due when the interval has passed to the millisecond; a
  // check that read the version information records the time, a failed one does not. An
  // options file that cannot take the record is reported, and the start-up goes on to the
  // window; the file keeps the old time, so the next start checks again.
  void startUpCheck_data() {
    QTest::addColumn<qint64>("lastRunAgoMs");
    QTest::addColumn<bool>("serverAnswers");
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("recorded");
    const qint64 days60 = 60LL * 86400000LL;
    QTest::newRow("exactly the interval ago") << days60 << true << false << true << true;
    QTest::newRow("one second short") << days60 - 1000 << true << false << false << false;
    QTest::newRow("failed check is tried again") << days60 << false << false << true << false;
    QTest::newRow("options file write-protected") << days60 << true << true << true << true;
  }
  void startUpCheck() {
    QFETCH(qint64, lastRunAgoMs);
    QFETCH(bool, serverAnswers);
    QFETCH(bool, writeProtected);
    const TDateTime lastRun = DateTime::IncMilliSecond(T0, -lastRunAgoMs);
    MainWindowKit m({.SharedModule = true, .Show = false});
    TfrmMain &w = m.W;
    QVERIFY(w.LoadOptions()); // the defaults of a first run, so the options may be written
    TMainOptions &o = w.Options();
    o.optAutoCheckUpdate = true;
    o.optAutoCheckUpdateInterval = 60;
    o.optAutoCheckUpdateLastRun = lastRun;
    o.optAutoCheckUpdateMinType = 300;
    o.optAutoCheckUpdateConfirmRun = false;
    o.optAutoCheckUpdateShowErrors = true;
    w.SaveOptions(false);
    MinVersionType = 600;
    const QString optionsFile = m.Shared->AppOptions()->FileName();
    if (writeProtected)
      SetWritable(optionsFile, false);

    ScriptedHttp http;
    if (serverAnswers)
      http.Answer(200, VersionFile(QStringLiteral(OSTRIX_VERSION_STRING)));
    w.StartUp({});
    QVERIFY(w.isVisible());
    QCOMPARE(MinVersionType, 300);
    QTEST(!http.Requests.empty(), "checked");
    QFETCH(bool, recorded);
    QCOMPARE(w.Options().optAutoCheckUpdateLastRun, recorded ? T0 : lastRun);
    // Quiet when current (no confirmation asked), errors shown as the options say; a record
    // that could not be written is always told.
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Information), 0);
    const bool checkFailed = !serverAnswers && !http.Requests.empty();
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), int(checkFailed) + int(writeProtected));
    if (writeProtected)
      QVERIFY(m.Boxes.Texts().last().contains(optionsFile));
    // What was recorded is on disk for the next start.
    TMainOptions reread;
    QVERIFY(::LoadOptions(m.Shared->AppOptions(), reread));
    QCOMPARE(reread.optAutoCheckUpdateLastRun, recorded && !writeProtected ? T0 : lastRun);
  }
};

QTEST_MAIN(tst_HelpWebCommands)
#include "tst_HelpWebCommands.moc"
