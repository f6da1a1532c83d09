#include "MainWindowTestKit.h"
#include "u_AppStorage.h"
#include "u_Options.h"
#include "u_frmLog.h"
#include "u_frmOptions.h"
#include "ui_frmOptions.h"

#include <QSplitter>
#include <QToolBar>
#include <QtTest>
#include <memory>

namespace {

// A main window that reads and writes the options file of the test's configuration folder,
// through the shared module the test keeps over several windows.
std::unique_ptr<MainWindowKit> OpenWindow() {
  return std::make_unique<MainWindowKit>(MainWindowSetup{.ReadOptions = true});
}

QString StoredKey(const QString &path) {
  TAppXMLFileStorage storage;
  storage.SetFileName(DMShared->AppOptions()->FileName());
  storage.Reload();
  return storage.ReadString(path, u"<missing>"_qs);
}

bool StoredBoolean(const QString &path) {
  TAppXMLFileStorage storage;
  storage.SetFileName(DMShared->AppOptions()->FileName());
  storage.Reload();
  return storage.ReadBoolean(path, false);
}

} // namespace

class tst_ViewCommands : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QuietOffscreenWarnings(); }
  void init() {
    FDM = std::make_unique<TDMShared>();
    QFile::remove(FDM->AppOptions()->FileName());
  }
  void cleanup() { FDM.reset(); }

  // Each panel command shows or hides its part at once and the choice outlives the run; the
  // left panel goes when both of its tabs are hidden.
  void panelCommands_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("dbTab");
    QTest::addColumn<bool>("cathegoryTab");
    QTest::addColumn<bool>("filterPanel");
    QTest::addColumn<bool>("details");
    QTest::newRow("nothing: the form's choice") << QStringList() << false << false << true << false;
    QTest::newRow("database tab") << QStringList{u"actViewDB"_qs} << true << false << true << false;
    QTest::newRow("category tab") << QStringList{u"actViewCathegory"_qs} << false << true << true
                                  << false;
    QTest::newRow("both tabs and back") << QStringList{u"actViewDB"_qs, u"actViewCathegory"_qs,
                                                       u"actViewDB"_qs, u"actViewCathegory"_qs}
                                        << false << false << true << false;
    QTest::newRow("filter panel off, details on")
        << QStringList{u"actViewFilterPanel"_qs, u"actViewFieldDetails"_qs} << false << false
        << false << true;
  }
  void panelCommands() {
    QFETCH(QStringList, commands);
    QFETCH(bool, dbTab);
    QFETCH(bool, cathegoryTab);
    QFETCH(bool, filterPanel);
    QFETCH(bool, details);
    auto check = [&](TfrmMain &w) {
      Ui::frmMain *ui = w.ui();
      QCOMPARE(ui->actViewDB->isChecked(), dbTab);
      QCOMPARE(ui->actViewCathegory->isChecked(), cathegoryTab);
      QCOMPARE(ui->actViewFilterPanel->isChecked(), filterPanel);
      QCOMPARE(ui->actViewFieldDetails->isChecked(), details);
      QCOMPARE(ui->pgMenu->isTabVisible(ui->pgMenu->indexOf(ui->tsDB)), dbTab);
      QCOMPARE(ui->pgMenu->isTabVisible(ui->pgMenu->indexOf(ui->tsCathegories)), cathegoryTab);
      QCOMPARE(ui->pnlMenu->isVisible(), dbTab || cathegoryTab);
      QCOMPARE(ui->pnlListFilter->isVisible(), filterPanel);
      QCOMPARE(ui->pnlDetail->isVisible(), details);
    };
    {
      auto m = OpenWindow();
      for (const QString &name : commands) {
        auto *action = m->W.findChild<QAction *>(name);
        action->trigger();
        // Written at once, not later or when the window goes.
        const QString key = name.mid(7) == u"FieldDetails"_qs || name.mid(7) == u"FilterPanel"_qs
                                ? name.mid(7)
                                : (name == u"actViewDB"_qs ? u"DB"_qs : u"Cathegory"_qs);
        QCOMPARE(StoredBoolean(u"Placement\\MainForm\\%1\\Visible"_qs.arg(key)),
                 action->isChecked());
      }
      check(m->W);
    }
    QCOMPARE(StoredBoolean(u"Placement\\MainForm\\DB\\Visible"_qs), dbTab);
    auto m = OpenWindow();
    check(m->W);
  }

  // A panel that is hidden keeps the size it had when shown, over any number of restarts.
  void hiddenPanelsKeepTheirSize() {
    int detailHeight = 0;
    int menuWidth = 0;
    {
      auto m = OpenWindow();
      m->W.resize(800, 600);
      m->ui()->actViewDB->trigger();
      m->ui()->actViewFieldDetails->trigger();
      QTest::qWait(20);
      m->ui()->spDetail->setSizes({300, 170});
      m->ui()->spMain->setSizes({230, 500});
      QTest::qWait(20);
      detailHeight = m->ui()->pnlDetail->height();
      menuWidth = m->ui()->pnlMenu->width();
      m->ui()->actViewDB->trigger();
      m->ui()->actViewFieldDetails->trigger();
    }
    for (int run = 0; run < 2; ++run) {
      auto m = OpenWindow();
      m->W.resize(m->W.width() + 10, m->W.height() + 10);
      QTest::qWait(20);
    }
    QCOMPARE(StoredKey(u"Placement\\MainForm\\FieldDetails\\Height"_qs).toInt(), detailHeight);
    QCOMPARE(StoredKey(u"Placement\\MainForm\\MenuPanel\\Width"_qs).toInt(), menuWidth);
    auto m = OpenWindow();
    m->ui()->actViewDB->trigger();
    m->ui()->actViewFieldDetails->trigger();
    QTest::qWait(20);
    QCOMPARE(m->ui()->pnlDetail->height(), detailHeight);
    QCOMPARE(m->ui()->pnlMenu->width(), menuWidth);
  }

  // Before the user sizes it, the left panel shows its tool bars whole, none of their buttons
  // folded away behind the extension arrow, and a database name beside them.
  void leftPanelFitsItsToolBars() {
    MainWindowKit m({.Show = false});
    TfrmMain &w = m.W;
    w.StartUp({});
    QTest::qWait(20);
    Ui::frmMain *ui = w.ui();
    ui->actViewDB->trigger();
    ui->actViewCathegory->trigger();
    QTest::qWait(20);
    for (QToolBar *bar : {ui->ToolBar3, ui->ToolBar4}) {
      ui->pgMenu->setCurrentWidget(bar->parentWidget());
      QTest::qWait(20);
      for (QAction *action : bar->actions())
        if (!action->isSeparator())
          QVERIFY2(bar->widgetForAction(action)->isVisible(), qPrintable(action->objectName()));
    }
    const int name = ui->lstFiles->fontMetrics().horizontalAdvance(u"Domácnost a zahrada.kld"_qs);
    QVERIFY(ui->lstFiles->viewport()->width() > name);
  }

  // Resizing the window or moving a splitter reaches the options file without a command.
  void layoutChangesAreStored() {
    auto m = OpenWindow();
    m->ui()->actViewDB->trigger();
    QTest::qWait(20);
    m->W.resize(700, 500);
    QTRY_COMPARE(StoredKey(u"Placement\\MainForm\\Width"_qs), u"700"_qs);
    m->ui()->spMain->setSizes({210, 490});
    QTRY_COMPARE(StoredKey(u"Placement\\MainForm\\MenuPanel\\Width"_qs),
                 QString::number(m->ui()->pnlMenu->width()));
  }

  // A save that cannot write the options file is reported once, also where what came with it
  // changes the window's layout, which asks for a save of its own. Options confirmed in the
  // dialog stay for the run, and the window keeps its size rather than the file's older one;
  // the next save that can write them stores them.
  void failedSaveIsReportedOnce_data() {
    QTest::addColumn<bool>("dialog");
    QTest::newRow("options dialog") << true;
    QTest::newRow("panel command") << false;
  }
  void failedSaveIsReportedOnce() {
    QFETCH(bool, dialog);
    auto m = OpenWindow();
    m->W.resize(640, 480);
    QTRY_COMPARE(StoredKey(u"Placement\\MainForm\\Width"_qs), u"640"_qs);
    const QString name = DMShared->AppOptions()->FileName();
    TAppXMLFileStorage older;
    older.SetFileName(name);
    older.Reload();
    older.WriteInteger(u"Placement\\MainForm\\Width"_qs, 500);
    older.Flush();
    const QByteArray before = ReadAll(name);
    QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ModalAnswerer<TfrmOptions> answers;
    answers.Then([](TfrmOptions *options) {
      options->ui()->cbConfirmProgramExit->setChecked(true);
      options->ui()->cmdOK->click();
    });
    if (dialog)
      m->ui()->actToolsOptions->trigger();
    else
      m->ui()->actViewFieldDetails->trigger();
    QTest::qWait(TOptionsSaveScheduler::DefaultDelayMs * 2);
    QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(ReadAll(name), before);
    QCOMPARE(m->Boxes.Count(Platform::TMsgIcon::Error), 1);
    QVERIFY(m->Boxes.Texts().first().contains(name));
    QCOMPARE(m->W.width(), 640);
    QCOMPARE(m->W.Options().optConfirmProgramExit, dialog);

    // Once the file can be written again, the next layout change stores everything.
    m->W.resize(700, 480);
    QTRY_COMPARE(StoredKey(u"Placement\\MainForm\\Width"_qs), u"700"_qs);
    QCOMPARE(StoredBoolean(u"Confirmation\\Program\\Exit"_qs), dialog);
    QCOMPARE(m->Boxes.Count(Platform::TMsgIcon::Error), 1);
  }

  // Layout saves that fail while the report of a failed save is still open go to the log: one
  // report, however many times the user resizes the window meanwhile.
  void layoutSavesWhileTheReportIsOpenGoToTheLog_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only options file") << u"read-only"_qs;
    QTest::newRow("folder in place of the options file") << u"folder"_qs;
    QTest::newRow("options folder that cannot be made") << u"no folder"_qs;
  }
  void layoutSavesWhileTheReportIsOpenGoToTheLog() {
    QFETCH(QString, failure);
    auto m = OpenWindow();
    m->W.resize(640, 480);
    QTRY_COMPARE(StoredKey(u"Placement\\MainForm\\Width"_qs), u"640"_qs);
    const QString name = DMShared->AppOptions()->FileName();
    const QString folder = QFileInfo(name).path();
    if (failure == u"folder"_qs) {
      QVERIFY(QFile::remove(name) && QDir().mkdir(name));
    } else if (failure == u"no folder"_qs) {
      QVERIFY(QDir(folder).removeRecursively());
      WriteAll(folder, "a file where the folder belongs");
    } else {
      QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    int width = 640;
    m->Boxes.WhileOpen = [&](const Platform::TMessageRequest &) {
      if (width > 640)
        return;
      for (int i = 0; i < 4; ++i) {
        m->W.resize(width += 10, 480);
        QTest::qWait(TOptionsSaveScheduler::DefaultDelayMs * 2);
      }
    };
    m->ui()->actViewFieldDetails->trigger();
    QTest::qWait(TOptionsSaveScheduler::DefaultDelayMs * 2);
    m->Boxes.WhileOpen = nullptr;
    if (failure == u"folder"_qs)
      QVERIFY(QDir().rmdir(name));
    else if (failure == u"no folder"_qs)
      QVERIFY(QFile::remove(folder) && QDir().mkpath(folder));
    else
      QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(m->Boxes.Count(Platform::TMsgIcon::Error), 1);
    QVERIFY(m->Log.CountStartingWith(u"frmMain|SaveLayout|"_qs) >= 4);
    QCOMPARE(m->W.width(), 680);
  }

  // The typed switches act on Enter (with or without Shift) and only on their exact words;
  // the text stays for the filter.
  void filterBoxCommands_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("logBefore");
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("debug");
    const int none = Qt::NoModifier;
    QTest::newRow("log on") << u"log on"_qs << int(Qt::Key_Return) << none << false << true
                            << false;
    QTest::newRow("log on, keypad Enter")
        << u"log on"_qs << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << false;
    QTest::newRow("log on, Shift+Enter")
        << u"log on"_qs << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << true << false;
    QTest::newRow("log off") << u"log off"_qs << int(Qt::Key_Return) << none << true << false
                             << false;
    QTest::newRow("capital L") << u"Log on"_qs << int(Qt::Key_Return) << none << false << false
                               << false;
    QTest::newRow("trailing blank")
        << u"log on "_qs << int(Qt::Key_Return) << none << false << false << false;
    QTest::newRow("no Enter") << u"log on"_qs << int(Qt::Key_Space) << none << false << false
                              << false;
    QTest::newRow("debug on") << u"debug on"_qs << int(Qt::Key_Return) << none << false << false
                              << true;
    QTest::newRow("any Enter brings the log in line with its switch")
        << u"nákup"_qs << int(Qt::Key_Return) << none << true << true << false;
  }
  void filterBoxCommands() {
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, logBefore);
    QFETCH(bool, log);
    QFETCH(bool, debug);
    TfrmLog logWindow;
    auto m = OpenWindow();
    m->W.Options().optLogActive = logBefore;
    // The switch alone shows nothing until the controls are next brought up to date.
    logWindow.setVisible(false);
    QLineEdit *box = m->ui()->txtFilterText;
    box->setText(text);
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m->W.Options().optLogActive, log);
    QCOMPARE(m->W.Options().optDebugActive, debug);
    QCOMPARE(logWindow.isVisible(), log);
    QCOMPARE(box->text(), text);
    m.reset();
    // The switches last for the run: the file never holds them.
    QCOMPARE(StoredKey(u"Debug\\LogActive"_qs), u"<missing>"_qs);
  }

  // Without a notification area the program is minimised, never hidden where nobody finds it.
  void hideWithoutTrayMinimises() {
    if (TTrayIcon::TrayAvailable())
      QSKIP("the desktop has a tray");
    auto m = OpenWindow();
    m->W.Options().optShowSysTrayIcon = true;
    m->W.Tray()->SetActive(true);
    m->ui()->actViewHideMainWindow->trigger();
    QTRY_VERIFY(m->W.isMinimized());
    QVERIFY(m->W.isVisible());
    m->ui()->actViewShowMainWindow->trigger();
    QTRY_VERIFY(!m->W.isMinimized());
    QVERIFY(m->W.isVisible());
  }

  // The tray menu stays shut while the lock count is raised.
  void trayMenuGuard() {
    auto m = OpenWindow();
    QVERIFY(!m->W.Tray()->OnContextPopup());
    m->W.LockTimers(true);
    QVERIFY(m->W.Tray()->OnContextPopup());
    m->W.LockTimers(false);
    QVERIFY(!m->W.Tray()->OnContextPopup());
  }

private:
  std::unique_ptr<TDMShared> FDM;
};

QTEST_MAIN(tst_ViewCommands)
#include "tst_ViewCommands.moc"
