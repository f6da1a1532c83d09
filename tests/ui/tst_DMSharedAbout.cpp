/*
 * Triggers the About action of a TDMShared while a scripted answerer plays the user, and checks
 * both the texts handed to the box and the timer lock around it. The lock callback appends to a
 * list; the answerer copies that list, the texts and the title label while the form is open, then
 * accepts it. The comparisons follow once the action has returned.
 */
#include "MessageBox.h"
#include "WindowStandIns.h"
#include "ostrix_config.h"
#include "u_DMShared.h"
#include "u_QvFileLib.h"
#include "u_frmAbout.h"

#include <QAction>
#include <QLabel>
#include <QTest>

class TestDMSharedAbout : public QObject {
  Q_OBJECT
private slots:
  void aboutBoxShowsCzechTextsWithTheTimersLocked();
};

void TestDMSharedAbout::aboutBoxShowsCzechTextsWithTheTimersLocked() {
  InitAppInfo();
  // The main window's title may carry the count of due events; the box shows the plain title.
  Platform::SetApplicationTitle(QStringLiteral("(3) " OSTRIX_APP_TITLE));
  TDMShared dm;
  QList<bool> locks;
  dm.OnLockTimers = [&locks](bool LockIt) { locks << LockIt; };
  QList<bool> locksWhileShown;
  TAboutInfo shown;
  QString title;
  ModalAnswerer<TfrmAbout> answerer;
  answerer.Then([&](TfrmAbout *form) {
    locksWhileShown = locks;
    shown = form->AboutInfo();
    title = form->findChild<QLabel *>(QStringLiteral("lblTitle"))->text();
    form->accept();
  });
  QVERIFY(dm.actHelpAbout->isEnabled());
  dm.actHelpAbout->trigger();
  QCOMPARE(answerer.Shown, 1);
  // One entry while the box is up and two afterwards show that the unlock comes only after the box
  // has closed.
  QCOMPARE(locksWhileShown, QList<bool>{true});
  QCOMPARE(locks, (QList<bool>{true, false}));
  QCOMPARE(title, QStringLiteral(OSTRIX_APP_TITLE));
  QCOMPARE(shown.FormTitle, QStringLiteral("O programu..."));
  QCOMPARE(shown.Version, QStringLiteral("Verze " OSTRIX_VERSION_STRING));
  QCOMPARE(shown.Copyright, QStringLiteral("Copyright © ") +
                                QString::fromLatin1(TDMShared::CopyrightYears) +
                                QStringLiteral(" " OSTRIX_COPYRIGHT));
  QCOMPARE(shown.Warning, QString());
}

QTEST_MAIN(TestDMSharedAbout)
#include "tst_DMSharedAbout.moc"
