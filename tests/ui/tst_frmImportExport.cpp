// The import/export wizard driven through its buttons: the 2.x import into a new, an existing
// and a project database, what becomes of the open project, the CSV export, the messages that
// keep the wizard on its page, the failures that leave it there, and the progress window.
#include "DesktopKeys.h"
#include "Errors.h"
#include "FilenameEdit.h"
#include "MainWindowTestKit.h"
#include "u_AnsiText.h"
#include "u_FieldXml.h"
#include "u_frmImportExport.h"
#include "u_frmProgress.h"
#include "ui_frmImportExport.h"

#include <QToolButton>
#include <QtTest>
#include <cstdio>

namespace {

const QString Fixture = QStringLiteral(OSTRIX_FIXTURES "/impexp/version20.txt");

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

QStringList SortedDescriptions(const TQvFields *fields) {
  return Sorted(Descriptions(fields));
}

// The events of a database file as a fresh read finds them, sorted.
QStringList DatabaseOnDisk(const QString &fileName) {
  return Sorted(DatabaseDescriptionsOnDisk(fileName));
}

// A database file holding one event for each description, as the program writes it.
QByteArray DatabaseOf(const QStringList &descriptions) {
  TQvFiles files;
  TQvFile *file = files.Add();
  for (const QString &description : descriptions) {
    TQvField *field = files.Fields()->Add();
    field->SetFileID(file->ID());
    field->SetDescription(description);
  }
  return FieldXml::SaveToBytes(*files.Fields(), QString(), file->ID());
}

// The events of the 2.x fixture, as the model itself reads them.
QStringList FixtureDescriptions() {
  TQvFiles files;
  files.Add()->LoadFromFileVersion20(Fixture);
  return SortedDescriptions(files.Fields());
}

// An open project on disk: "p.klp" with the databases "db.kld" (event "stará") and "db2.kld"
// (event "druhá"), or none; the wizard is shown so that focus can be followed.
struct TWizard : WindowSurroundings {
  TQvFiles Project;
  TfrmImportExport W;

  explicit TWizard(bool withDatabases = true) {
    Project.SetFileName(Path(u"p.klp"_qs));
    if (withDatabases) {
      AddDatabase(u"db.kld"_qs, u"stará"_qs);
      AddDatabase(u"db2.kld"_qs, u"druhá"_qs);
    }
    Project.SaveToFile(QString(), false);
    W.SetFiles(&Project);
    W.show();
  }

  Ui::frmImportExport *ui() const { return W.ui(); }
  QString Page() const { return W.ActivePage()->objectName(); }

  void AddDatabase(const QString &name, const QString &description) {
    TQvFile *file = Project.Add();
    file->SetFileName(Path(name));
    TQvField *field = Project.Fields()->Add();
    field->SetFileID(file->ID());
    field->SetDescription(description);
    field->SetTaskTime(T0);
  }

  void ChooseOperation(int row) {
    if (row < 0)
      ui()->lstOperation->clearSelection();
    else
      ui()->lstOperation->setCurrentRow(row);
    W.NextButtonClick();
  }

  // Through the pages of an import up to its destination page.
  void ToImportDestination(const QString &source = Fixture) {
    ChooseOperation(0);
    ui()->txtImportSourceFileName->setText(source);
    W.NextButtonClick();
  }

  // An import of the fixture into a new file.
  void ImportIntoNewFile(const QString &destination, bool addToProject) {
    ToImportDestination();
    ui()->rbImportDestinationFileNameNew->setChecked(true);
    ui()->txtImportDestinationFileNameNew->setText(destination);
    ui()->cbImportDestinationFileNameAddToProject->setChecked(addToProject);
    W.FinishButtonClick();
  }
};

} // namespace

class tst_frmImportExport : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QuietOffscreenWarnings();
    Platform::InstallDesktopKeys();
  }

  void opensOnTheOperationPage() {
    TWizard t;
    QCOMPARE(t.Page(), u"wpOperation"_qs);
    QCOMPARE(t.ui()->lblHeaderTitle->text(), u"Vítejte v průvodci pro Import / Export"_qs);
    QCOMPARE(t.ui()->lstOperation->currentRow(), 0);
    QCOMPARE(t.ui()->lstOperation->count(), 2);
    QVERIFY(t.ui()->cmdNext->isVisibleTo(&t.W));
    QVERIFY(!t.ui()->cmdFinish->isVisibleTo(&t.W));
    QVERIFY(!t.ui()->cmdStart->isVisibleTo(&t.W));
    QCOMPARE(t.W.OperationMajor(), qvieomNone);
    QCOMPARE(t.W.OperationFormat(), qvieofNone);
    QVERIFY(t.W.AddToProject());
  }

  // The operation list has the focus whenever its page shows, so the arrow keys choose at once:
  // when the wizard opens, and when the user comes back to it.
  void operationListFocusedOnItsPage_data() {
    QTest::addColumn<QString>("via");
    QTest::newRow("opening") << QString();
    QTest::newRow("Zpět") << u"cmdBack"_qs;
    QTest::newRow("Na začátek") << u"cmdStart"_qs;
  }
  void operationListFocusedOnItsPage() {
    QFETCH(QString, via);
    TWizard t;
    QApplication::setActiveWindow(&t.W);
    QTRY_COMPARE(QApplication::activeWindow(), &t.W);
    if (via == u"cmdBack"_qs)
      t.ChooseOperation(0);
    else if (!via.isEmpty())
      t.ImportIntoNewFile(t.Path(u"novy.kld"_qs), false);
    if (!via.isEmpty()) {
      auto *button = t.W.findChild<QPushButton *>(via);
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(t.Page(), u"wpOperation"_qs);
    QCOMPARE(QApplication::focusWidget(), t.ui()->lstOperation);
  }

  // However the user moved on to a page whose default button took the place of the one
  // pressed, Enter then presses that default, as it is drawn: "Dokončit" writes the file, "Na
  // začátek" starts over. Never the button that happens to follow in the tab order.
  void enterPressesTheDefaultAfterMovingOn_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("how");
    for (const QString &page : {u"import"_qs, u"export"_qs, u"finish"_qs})
      for (const QString &how : {u"mouse"_qs, u"Space"_qs, u"Alt+D"_qs, u"Enter"_qs})
        QTest::newRow(qPrintable(page + u", "_qs + how)) << page << how;
  }
  void enterPressesTheDefaultAfterMovingOn() {
    QFETCH(QString, page);
    QFETCH(QString, how);
    TWizard t;
    QApplication::setActiveWindow(&t.W);
    QTRY_COMPARE(QApplication::activeWindow(), &t.W);
    Ui::frmImportExport *ui = t.ui();
    const QString imported = t.Path(u"novy.kld"_qs);
    const QString csv = t.Path(u"out.csv"_qs);
    QPushButton *pressed = ui->cmdNext;
    QWidget *box = ui->txtImportSourceFileName;
    if (page == u"import"_qs) {
      t.ChooseOperation(0);
      ui->txtImportSourceFileName->setText(Fixture);
      ui->txtImportDestinationFileNameNew->setText(imported);
    } else if (page == u"export"_qs) {
      t.ChooseOperation(1);
      ui->txtExportDestinationFileName->setText(csv);
      box = ui->lstExportSourceFileNameFromProject;
    } else {
      t.ToImportDestination();
      ui->txtImportDestinationFileNameNew->setText(imported);
      pressed = ui->cmdFinish;
      box = ui->txtImportDestinationFileNameNew;
    }
    const QString before = t.Page();
    if (how == u"mouse"_qs) {
      QTest::mouseClick(pressed, Qt::LeftButton);
    } else if (how == u"Space"_qs) {
      pressed->setFocus(Qt::TabFocusReason);
      QTest::keyClick(pressed, Qt::Key_Space);
    } else if (how == u"Alt+D"_qs) {
      box->setFocus(Qt::TabFocusReason);
      QTest::keyClick(box, Qt::Key_D, Qt::AltModifier);
    } else {
      box->setFocus(Qt::TabFocusReason);
      QTest::keyClick(box, Qt::Key_Return);
    }
    QTRY_VERIFY(t.Page() != before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(t.W.isVisible());
    if (page == u"finish"_qs) {
      QTRY_COMPARE(t.Page(), u"wpOperation"_qs);
    } else {
      QTRY_COMPARE(t.Page(), u"wpFinish"_qs);
      QVERIFY(QFileInfo::exists(page == u"import"_qs ? imported : csv));
    }
  }

  // A button the user focused keeps Enter: "Zpět" goes back, "Storno" closes.
  void enterPressesTheButtonTheUserFocused() {
    TWizard t;
    QApplication::setActiveWindow(&t.W);
    QTRY_COMPARE(QApplication::activeWindow(), &t.W);
    t.ToImportDestination();
    t.ui()->cmdBack->setFocus(Qt::TabFocusReason);
    QTest::keyClick(t.ui()->cmdBack, Qt::Key_Return);
    QCOMPARE(t.Page(), u"wpImportSourceFile"_qs);
    t.ui()->cmdCancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(t.ui()->cmdCancel, Qt::Key_Return);
    QVERIFY(!t.W.isVisible());
  }

  // The header's texts and the buttons keep the same distance from the window's edges as the
  // page's own controls.
  void marginsAsThePages() {
    TWizard t;
    Ui::frmImportExport *ui = t.ui();
    const auto left = [&t](const QWidget *w) { return w->mapTo(&t.W, QPoint()).x(); };
    const auto right = [&](const QWidget *w) { return t.W.width() - left(w) - w->width(); };
    QCOMPARE(left(ui->lblHeaderTitle), left(ui->Label1));
    QCOMPARE(right(ui->cmdCancel), right(ui->lstOperation));
    QVERIFY(left(ui->Label1) > 0);
  }

  void setFiles_data() {
    QTest::addColumn<bool>("withDatabases");
    QTest::newRow("project with databases") << true;
    QTest::newRow("project without databases") << false;
  }
  void setFiles() {
    QFETCH(bool, withDatabases);
    TWizard t(withDatabases);
    Ui::frmImportExport *ui = t.ui();
    for (QListWidget *list :
         {ui->lstImportDestinationFileNameFromProject, ui->lstExportSourceFileNameFromProject}) {
      QCOMPARE(list->isEnabled(), withDatabases);
      QCOMPARE(list->count(), withDatabases ? 2 : 0);
      if (withDatabases) {
        QCOMPARE(list->item(0)->text(), t.Path(u"db.kld"_qs));
        QCOMPARE(list->item(1)->text(), t.Path(u"db2.kld"_qs));
        QCOMPARE(list->currentRow(), 0);
      }
    }
    QCOMPARE(ui->rbImportDestinationFileNameFromProject->isEnabled(), withDatabases);
    QCOMPARE(ui->rbExportSourceFileNameFromProject->isEnabled(), withDatabases);
    QCOMPARE(ui->cbImportDestinationFileNameAddToProject->isEnabled(), withDatabases);
    QCOMPARE(ui->cbImportDestinationFileNameAddToProject->isChecked(), withDatabases);
    QVERIFY(ui->rbImportDestinationFileNameNew->isChecked());
    QCOMPARE(ui->rbExportSourceFileNameFromProject->isChecked(), withDatabases);
    QCOMPARE(ui->rbExportSourceFileNameExist->isChecked(), !withDatabases);
  }

  // --- the import ------------------------------------------------------------------------------

  void importIntoNewFile_data() {
    QTest::addColumn<bool>("addToProject");
    QTest::newRow("added to the project") << true;
    QTest::newRow("only written") << false;
  }
  void importIntoNewFile() {
    QFETCH(bool, addToProject);
    TWizard t;
    const QByteArray projectBefore = ReadAll(t.Project.FileName());
    const int firstEventID = t.Project.Fields()->Items(0)->ID();
    const QString destination = t.Path(u"new.kld"_qs);
    t.ImportIntoNewFile(destination, addToProject);

    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QCOMPARE(t.W.DestinationMethod(), qviedmOverwrite);
    QCOMPARE(t.W.DestinationFileName(), destination);
    QCOMPARE(DatabaseOnDisk(destination), FixtureDescriptions());
    QVERIFY(t.Boxes.Requests.empty());
    if (addToProject) {
      QCOMPARE(t.Project.Count(), 3);
      QCOMPARE(t.Project.Items(2)->FileName(), destination);
      QVERIFY(ReadAll(t.Project.FileName()).contains("new.kld"));
      // Re-read: the events are those on disk, under new IDs.
      QCOMPARE(SortedDescriptions(t.Project.Fields()),
               Sorted(FixtureDescriptions() << u"stará"_qs << u"druhá"_qs));
      QVERIFY(t.Project.Fields()->Items(0)->ID() != firstEventID);
    } else {
      QCOMPARE(t.Project.Count(), 2);
      QCOMPARE(ReadAll(t.Project.FileName()), projectBefore);
      QCOMPARE(t.Project.Fields()->Items(0)->ID(), firstEventID);
    }
  }

  void importAppends_data() {
    QTest::addColumn<bool>("fromProject");
    QTest::newRow("database of the project") << true;
    QTest::newRow("other existing file") << false;
  }
  void importAppends() {
    QFETCH(bool, fromProject);
    TWizard t;
    const QString other = t.Path(u"other.kld"_qs);
    WriteAll(other, DatabaseOf({u"cizí"_qs}));
    const QByteArray projectBefore = ReadAll(t.Project.FileName());
    t.ToImportDestination();
    if (fromProject) {
      t.ui()->rbImportDestinationFileNameFromProject->setChecked(true);
    } else {
      t.ui()->rbImportDestinationFileNameExist->setChecked(true);
      t.ui()->txtImportDestinationFileNameExist->setText(other);
      t.ui()->cbImportDestinationFileNameAddToProject->setChecked(false);
    }
    t.W.FinishButtonClick();

    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QCOMPARE(t.W.DestinationMethod(), qviedmAppend);
    const QString written = fromProject ? t.Path(u"db.kld"_qs) : other;
    const QString kept = fromProject ? u"stará"_qs : u"cizí"_qs;
    QCOMPARE(DatabaseOnDisk(written), Sorted(FixtureDescriptions() << kept));
    // The database is in the project already, so the project file is left as it was.
    QCOMPARE(ReadAll(t.Project.FileName()), projectBefore);
    QCOMPARE(t.Project.Count(), 2);
    const QStringList expectedProject =
        fromProject ? Sorted(FixtureDescriptions() << u"stará"_qs << u"druhá"_qs)
                    : Sorted({u"stará"_qs, u"druhá"_qs});
    QCOMPARE(SortedDescriptions(t.Project.Fields()), expectedProject);
    // The scratch project is back to its one conversion database.
    QCOMPARE(t.W.FilesConv()->Count(), 1);
  }

  // Another copy saves the destination between the wizard's read of it and the wizard's write:
  // the append asks before it writes over that save, as every save does. No writes the import
  // over it; Yes keeps the other copy's version and writes nothing, which the wizard says
  // instead of finishing, and a second Finish appends to the version kept, unasked.
  void appendAsksAboutAnotherCopysSaveInBetween_data() {
    QTest::addColumn<bool>("theirs");
    QTest::newRow("No: the import is written") << false;
    QTest::newRow("Yes: the other copy's version stays") << true;
  }
  void appendAsksAboutAnotherCopysSaveInBetween() {
    QFETCH(bool, theirs);
    TWizard t;
    const QString other = t.Path(u"other.kld"_qs);
    WriteAll(other, DatabaseOf({u"cizí"_qs}));
    bool savedBetween = false;
    // The wizard's read of the destination ends with this entry; the other copy saves then.
    SetLogSink([&](const QString &module, const QString &location, const QString &text) {
      if (savedBetween || module != u"QvFile"_qs || location != u"LoadFromFile"_qs ||
          !text.startsWith(u"Fields.Count"_qs))
        return;
      savedBetween = true;
      // Written as another process saves: a new file renamed over the old one.
      WriteAll(other + u".new"_qs, DatabaseOf({u"cizí"_qs, u"třetí"_qs}));
      QCOMPARE(std::rename(QFile::encodeName(other + u".new"_qs).constData(),
                           QFile::encodeName(other).constData()),
               0);
    });
    t.Boxes.Answer(theirs ? Platform::TMsgResult::Yes : Platform::TMsgResult::No);
    t.ToImportDestination();
    t.ui()->rbImportDestinationFileNameExist->setChecked(true);
    t.ui()->txtImportDestinationFileNameExist->setText(other);
    t.ui()->cbImportDestinationFileNameAddToProject->setChecked(false);
    t.W.FinishButtonClick();
    SetLogSink({});

    QVERIFY(savedBetween);
    QCOMPARE(t.Boxes.Texts().filter(u"Kontrola změn v souborech zjistila"_qs).size(), 1);
    QCOMPARE(DatabaseOnDisk(other), theirs ? Sorted({u"cizí"_qs, u"třetí"_qs})
                                           : Sorted(FixtureDescriptions() << u"cizí"_qs));
    QCOMPARE(t.Page(), theirs ? u"wpImportDestinationFile"_qs : u"wpFinish"_qs);
    const QString notWritten =
        u"Importované údaje nebyly do souboru (%1) zapsány, soubor zůstal ve verzi uložené jiným "
        u"programem. Chcete-li je přesto zapsat, dokončete import znovu."_qs.arg(other);
    QCOMPARE(t.Boxes.Texts().filter(notWritten).size(), theirs ? 1 : 0);
    if (!theirs)
      return;
    t.Boxes.Requests.clear();
    t.W.FinishButtonClick();
    QVERIFY(t.Boxes.Requests.empty());
    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QCOMPARE(DatabaseOnDisk(other), Sorted(FixtureDescriptions() << u"cizí"_qs << u"třetí"_qs));
  }

  // An import that ends in re-reading the project asks first, since the re-read drops what
  // the project holds unsaved; refused, it writes nothing and stays on its page. An import
  // that leaves the project alone does not ask.
  void importThatRereadsTheProjectAsksFirst_data() {
    QTest::addColumn<bool>("addToProject");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("asked");
    QTest::newRow("added, refused") << true << false << true;
    QTest::newRow("added, allowed") << true << true << true;
    QTest::newRow("only written") << false << false << false;
  }
  void importThatRereadsTheProjectAsksFirst() {
    QFETCH(bool, addToProject);
    QFETCH(bool, allowed);
    QFETCH(bool, asked);
    TWizard t;
    int questions = 0;
    t.W.SetOnBeforeProjectReload([&] {
      ++questions;
      return allowed;
    });
    t.Project.Fields()->Items(0)->SetDescription(u"neuložená"_qs);
    const QString destination = t.Path(u"new.kld"_qs);
    t.ImportIntoNewFile(destination, addToProject);
    QCOMPARE(questions, asked ? 1 : 0);
    const bool ran = allowed || !asked;
    QCOMPARE(QFile::exists(destination), ran);
    QCOMPARE(t.Page(), ran ? u"wpFinish"_qs : u"wpImportDestinationFile"_qs);
    QCOMPARE(t.Project.Count(), addToProject && ran ? 3 : 2);
    if (!ran)
      QVERIFY(SortedDescriptions(t.Project.Fields()).contains(u"neuložená"_qs));
  }

  // Only the exact name of a project database counts as one of its databases.
  void newFileNamedLikeAProjectDatabase_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reRead");
    QTest::newRow("same name") << u"db.kld"_qs << true;
    QTest::newRow("other letter case") << u"DB.kld"_qs << false;
  }
  void newFileNamedLikeAProjectDatabase() {
    QFETCH(QString, name);
    QFETCH(bool, reRead);
    TWizard t;
    t.ImportIntoNewFile(t.Path(name), false);
    QCOMPARE(DatabaseOnDisk(t.Path(name)), FixtureDescriptions());
    const QStringList expected =
        reRead ? Sorted(FixtureDescriptions() << u"druhá"_qs) : Sorted({u"stará"_qs, u"druhá"_qs});
    QCOMPARE(SortedDescriptions(t.Project.Fields()), expected);
  }

  // A name typed relative to the current folder names the same file as the project's full name.
  void relativeDestinationIsMadeFull() {
    TWizard t;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(t.Dir.path());
    t.ImportIntoNewFile(u"./db.kld"_qs, true);
    QDir::setCurrent(previous);
    QCOMPARE(t.W.DestinationFileName(), t.Path(u"db.kld"_qs));
    QCOMPARE(t.Project.Count(), 2);
    QCOMPARE(SortedDescriptions(t.Project.Fields()), Sorted(FixtureDescriptions() << u"druhá"_qs));
  }

  // --- the export ------------------------------------------------------------------------------

  void exportToCsv_data() {
    QTest::addColumn<bool>("fromProject");
    QTest::newRow("second database of the project") << true;
    QTest::newRow("other file") << false;
  }
  void exportToCsv() {
    QFETCH(bool, fromProject);
    TWizard t;
    t.ChooseOperation(1);
    QCOMPARE(t.Page(), u"wpExportSourceFile"_qs);
    if (fromProject) {
      t.ui()->lstExportSourceFileNameFromProject->setCurrentRow(1);
    } else {
      t.ui()->rbExportSourceFileNameExist->setChecked(true);
      t.ui()->txtExportSourceFileNameExist->setText(t.Path(u"db2.kld"_qs));
    }
    t.W.NextButtonClick();
    QCOMPARE(t.Page(), u"wpExportDestinationFile"_qs);
    QCOMPARE(t.W.SourceFileName(), t.Path(u"db2.kld"_qs));
    const QString csv = t.Path(u"out.csv"_qs);
    WriteAll(csv, "old content that must go");
    t.ui()->txtExportDestinationFileName->setText(csv);
    t.W.FinishButtonClick();

    QCOMPARE(t.Page(), u"wpFinish"_qs);
    const QStringList lines = AnsiText::Decode(ReadAll(csv)).split(u"\r\n"_qs, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(u"TaskTime,"_qs));
    QVERIFY(lines[1].contains(u"druhá"_qs));
    QCOMPARE(t.Log.CountStartingWith(
                 u"frmImportExport|wpExportDestinationFileFinishButtonClick|Fields.Count"_qs),
             2);
    QCOMPARE(SortedDescriptions(t.Project.Fields()), Sorted({u"stará"_qs, u"druhá"_qs}));
  }

  // A typed destination that reaches the project file, or a database of the project that the
  // operation does not write, is refused like a missing choice, however it is spelled: nothing
  // on disk or in the open project changes. An import may write any one project database
  // (newFileNamedLikeAProjectDatabase), the export none.
  void projectsOwnFilesRefused_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("projectFile");
    const QString exportBox = u"txtExportDestinationFileName"_qs;
    QTest::newRow("export: the project file") << exportBox << u"p.klp"_qs << true;
    QTest::newRow("export: a link to the project file") << exportBox << u"link/p.klp"_qs << true;
    QTest::newRow("export: the exported database") << exportBox << u"db2.kld"_qs << false;
    QTest::newRow("export: another database") << exportBox << u"db.kld"_qs << false;
    QTest::newRow("import, new file: the project file")
        << u"txtImportDestinationFileNameNew"_qs << u"p.klp"_qs << true;
    QTest::newRow("import, existing file: the project file")
        << u"txtImportDestinationFileNameExist"_qs << u"link/p.klp"_qs << true;
  }
  void projectsOwnFilesRefused() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(bool, projectFile);
    TWizard t;
    t.W.activateWindow();
    QVERIFY(QFile::link(t.Dir.path(), t.Path(u"link"_qs)));
    const QStringList files{u"p.klp"_qs, u"db.kld"_qs, u"db2.kld"_qs};
    QByteArrayList before;
    for (const QString &name : files)
      before << ReadAll(t.Path(name));
    const bool exporting = box == u"txtExportDestinationFileName"_qs;
    if (exporting) {
      t.ChooseOperation(1);
      t.ui()->lstExportSourceFileNameFromProject->setCurrentRow(1);
      t.W.NextButtonClick();
    } else {
      t.ToImportDestination();
      (box == u"txtImportDestinationFileNameNew"_qs ? t.ui()->rbImportDestinationFileNameNew
                                                    : t.ui()->rbImportDestinationFileNameExist)
          ->setChecked(true);
    }
    t.W.findChild<TFilenameEdit *>(box)->setText(t.Path(typed));
    t.W.FinishButtonClick();

    const QString text =
        projectFile ? u"Soubor (%1) je souborem aktuálního projektu, a proto jej nelze použít."_qs
                    : u"Databázový soubor (%1) je již součástí projektu."_qs;
    // Named as the system reaches it.
    QCOMPARE(t.Boxes.Texts(), QStringList{text.arg(Platform::ResolvedFileName(t.Path(typed)))});
    QCOMPARE(t.Boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
    QCOMPARE(t.Page(), exporting ? u"wpExportDestinationFile"_qs : u"wpImportDestinationFile"_qs);
    QCOMPARE(t.W.focusWidget()->objectName(), box);
    for (int i = 0; i < files.size(); ++i)
      QCOMPARE(ReadAll(t.Path(files[i])), before[i]);
    QCOMPARE(t.Project.Count(), 2);
    QCOMPARE(SortedDescriptions(t.Project.Fields()), Sorted({u"stará"_qs, u"druhá"_qs}));
  }

  // However its name is spelled, a destination that reaches the file the run reads (another file
  // exported, the 2.x file imported) or a file of the project is refused on its page, and the
  // write refuses it too should the page not ask: nothing on disk changes.
  void destinationReachingTheSourceOrTheProject_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reaches");
    const QStringList spellings{u"%1"_qs, u"./%1"_qs, u"sym-%1"_qs, u"hard-%1"_qs,
                                u"other/l/../%1"_qs};
    for (const QString &spelling : spellings) {
      for (const char *operation : {"export", "import"}) {
        QTest::addRow("%s onto its source: %s", operation, qPrintable(spelling.arg("src")))
            << operation << spelling.arg(u"src.kld"_qs) << u"src.kld"_qs;
        QTest::addRow("%s onto the project file: %s", operation, qPrintable(spelling.arg("p")))
            << operation << spelling.arg(u"p.klp"_qs) << u"p.klp"_qs;
      }
      QTest::addRow("export onto a database: %s", qPrintable(spelling.arg("db")))
          << u"export"_qs << spelling.arg(u"db.kld"_qs) << u"db.kld"_qs;
    }
  }
  void destinationReachingTheSourceOrTheProject() {
    QFETCH(QString, operation);
    QFETCH(QString, typed);
    QFETCH(QString, reaches);
    TWizard t;
    t.W.activateWindow();
    const bool exporting = operation == u"export"_qs;
    // "other/l" leads into "deep", beside the project; "other" holds decoys of every name.
    QVERIFY(QDir(t.Dir.path()).mkpath(u"deep"_qs));
    QVERIFY(QDir(t.Dir.path()).mkpath(u"other"_qs));
    QVERIFY(QFile::link(t.Path(u"deep"_qs), t.Path(u"other/l"_qs)));
    if (exporting)
      WriteAll(t.Path(u"src.kld"_qs), DatabaseOf({u"jiná"_qs}));
    else
      QVERIFY(QFile::copy(Fixture, t.Path(u"src.kld"_qs)));
    QStringList files{u"p.klp"_qs, u"db.kld"_qs, u"db2.kld"_qs, u"src.kld"_qs};
    for (const QString &name : {u"p.klp"_qs, u"db.kld"_qs, u"src.kld"_qs}) {
      QVERIFY(QFile::link(t.Path(name), t.Path(u"sym-"_qs + name)));
      QCOMPARE(::link(QFile::encodeName(t.Path(name)).constData(),
                      QFile::encodeName(t.Path(u"hard-"_qs + name)).constData()),
               0);
      WriteAll(t.Path(u"other/"_qs + name), "decoy");
      files << u"other/"_qs + name;
    }
    QByteArrayList before;
    for (const QString &name : files)
      before << ReadAll(t.Path(name));
    TFilenameEdit *box = nullptr;
    if (exporting) {
      t.ChooseOperation(1);
      t.ui()->rbExportSourceFileNameExist->setChecked(true);
      t.ui()->txtExportSourceFileNameExist->setText(t.Path(u"src.kld"_qs));
      t.W.NextButtonClick();
      box = t.ui()->txtExportDestinationFileName;
    } else {
      t.ToImportDestination(t.Path(u"src.kld"_qs));
      t.ui()->rbImportDestinationFileNameNew->setChecked(true);
      t.ui()->cbImportDestinationFileNameAddToProject->setChecked(false);
      box = t.ui()->txtImportDestinationFileNameNew;
    }
    box->setText(t.Path(typed));
    t.W.FinishButtonClick();

    const QString text =
        reaches == u"src.kld"_qs
            ? u"Soubor (%1) je zdrojovým souborem, a proto jej nelze použít."_qs
        : reaches == u"p.klp"_qs
            ? u"Soubor (%1) je souborem aktuálního projektu, a proto jej nelze použít."_qs
            : u"Databázový soubor (%1) je již součástí projektu."_qs;
    QCOMPARE(t.Boxes.Texts(), QStringList{text.arg(Platform::ResolvedFileName(t.Path(typed)))});
    QCOMPARE(t.Page(), exporting ? u"wpExportDestinationFile"_qs : u"wpImportDestinationFile"_qs);
    for (int i = 0; i < files.size(); ++i)
      QCOMPARE(ReadAll(t.Path(files[i])), before[i]);
  }

  // Appended to a project database through a symbolic link, with add-to-project ticked: the
  // database is the project's already, so it is not listed a second time; the project is read
  // again and holds the imported events once.
  void appendThroughALinkJoinsTheProjectOnce() {
    TWizard t;
    QVERIFY(QFile::link(t.Path(u"db.kld"_qs), t.Path(u"link.kld"_qs)));
    const QByteArray projectBefore = ReadAll(t.Project.FileName());
    t.ToImportDestination();
    t.ui()->rbImportDestinationFileNameExist->setChecked(true);
    t.ui()->txtImportDestinationFileNameExist->setText(t.Path(u"link.kld"_qs));
    t.ui()->cbImportDestinationFileNameAddToProject->setChecked(true);
    t.W.FinishButtonClick();

    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QCOMPARE(t.Project.Count(), 2);
    QCOMPARE(ReadAll(t.Project.FileName()), projectBefore);
    QCOMPARE(DatabaseOnDisk(t.Path(u"db.kld"_qs)), Sorted(FixtureDescriptions() << u"stará"_qs));
    QCOMPARE(SortedDescriptions(t.Project.Fields()),
             Sorted(FixtureDescriptions() << u"stará"_qs << u"druhá"_qs));
  }

  // --- navigation ------------------------------------------------------------------------------

  void operationChoiceSetsFiltersAndKeepsOrEmptiesBoxes() {
    TWizard t;
    t.ImportIntoNewFile(t.Path(u"new.kld"_qs), false);
    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QVERIFY(t.ui()->cmdStart->isVisibleTo(&t.W));
    t.W.StartButtonClick();
    QCOMPARE(t.Page(), u"wpOperation"_qs);

    t.ChooseOperation(0);
    QCOMPARE(t.ui()->txtImportSourceFileName->text(), Fixture);
    QCOMPARE(t.ui()->txtImportSourceFileName->Filter(),
             u"Quorvan Kolibrant 2.x (*.txt)|*.txt|Všechny soubory (*.*)|*.*"_qs);
    t.W.BackButtonClick();
    QCOMPARE(t.Page(), u"wpOperation"_qs);

    t.ChooseOperation(1);
    QCOMPARE(t.ui()->txtImportSourceFileName->text(), QString());
    QCOMPARE(t.ui()->txtExportDestinationFileName->text(), QString());
    QCOMPARE(t.ui()->txtImportDestinationFileNameNew->text(), t.Path(u"new.kld"_qs));
    for (TFilenameEdit *box :
         {t.ui()->txtImportSourceFileName, t.ui()->txtExportDestinationFileName}) {
      QCOMPARE(box->Filter(), u"Soubory CSV (*.csv)|*.csv|Všechny soubory (*.*)|*.*"_qs);
      QCOMPARE(box->DefaultExt(), u"csv"_qs);
    }
    for (TFilenameEdit *box :
         {t.ui()->txtImportDestinationFileNameNew, t.ui()->txtImportDestinationFileNameExist,
          t.ui()->txtExportSourceFileNameExist}) {
      QCOMPARE(box->Filter(),
               u"Databáze Quorvan Kolibrant 3.x (*.kld)|*.kld|Všechny soubory (*.*)|*.*"_qs);
      QCOMPARE(box->DefaultExt(), u"kld"_qs);
    }
  }

  void fileBoxTakesTheDialogsChoice() {
    TWizard t;
    t.ChooseOperation(0);
    t.Dialogs.Choose(u"/tmp/a file.txt"_qs);
    t.ui()->txtImportSourceFileName->ButtonClick();
    QCOMPARE(t.ui()->txtImportSourceFileName->text(), u"/tmp/a file.txt"_qs);
    QCOMPARE(t.Dialogs.Requests.back().Title, u"Import - Zdrojový soubor"_qs);
    QCOMPARE(t.Dialogs.Requests.back().Kind, Platform::TFileDialogKind::Open);
    QVERIFY(t.Dialogs.Requests.back().Options.FileMustExist);
    t.ui()->txtImportSourceFileName->ButtonClick(); // cancelled: the text stays
    QCOMPARE(t.ui()->txtImportSourceFileName->text(), u"/tmp/a file.txt"_qs);
  }

  // Every box's browse button is reached from the keyboard, as part of its box: Tab goes from
  // the box to the button and on to what follows the box, Shift+Tab comes back the same way;
  // Enter or Space on the button and Alt+Down in the box open the dialog.
  void fileBoxBrowseFromTheKeyboard_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const struct {
      const char16_t *Page, *Box;
    } boxes[] = {{u"wpImportSourceFile", u"txtImportSourceFileName"},
                 {u"wpImportDestinationFile", u"txtImportDestinationFileNameExist"},
                 {u"wpImportDestinationFile", u"txtImportDestinationFileNameNew"},
                 {u"wpExportSourceFile", u"txtExportSourceFileNameExist"},
                 {u"wpExportDestinationFile", u"txtExportDestinationFileName"}};
    const struct {
      const char *Name;
      int Key, Modifiers;
    } keys[] = {{"Enter on the button", Qt::Key_Return, Qt::NoModifier},
                {"Space on the button", Qt::Key_Space, Qt::NoModifier},
                {"Alt+Down in the box", Qt::Key_Down, Qt::AltModifier}};
    for (const auto &b : boxes)
      for (const auto &k : keys)
        QTest::newRow(qPrintable(QString::fromUtf16(b.Box) + u", "_qs + QLatin1String(k.Name)))
            << QString::fromUtf16(b.Page) << QString::fromUtf16(b.Box) << k.Key << k.Modifiers;
  }
  void fileBoxBrowseFromTheKeyboard() {
    QFETCH(QString, page);
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TWizard t;
    QApplication::setActiveWindow(&t.W);
    QTRY_COMPARE(QApplication::activeWindow(), &t.W);
    t.W.SetActivePage(t.W.findChild<QWidget *>(page));
    auto *edit = t.W.findChild<TFilenameEdit *>(box);
    QToolButton *button = edit->ButtonWidget();
    QVERIFY(button && button->isVisible());
    const auto focused = [] { return QApplication::focusWidget(); };
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(focused(), button);
    QTest::keyClick(button, Qt::Key_Tab);
    QWidget *after = focused();
    QVERIFY(after != edit && after != button && !edit->isAncestorOf(after));
    QTest::keyClick(after, Qt::Key_Backtab);
    QCOMPARE(focused(), button);
    QTest::keyClick(button, Qt::Key_Backtab);
    QCOMPARE(focused(), edit);

    t.Dialogs.Choose(u"/tmp/chosen.kld"_qs);
    if (modifiers == Qt::AltModifier) {
      QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    } else {
      button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(button, Qt::Key(key));
    }
    QCOMPARE(t.Dialogs.Requests.size(), size_t(1));
    QCOMPARE(edit->text(), u"/tmp/chosen.kld"_qs);
    QCOMPARE(t.Page(), page);
  }

  // Each box's dialog: its title and kind, an existing file for reading, a question before
  // replacing one for writing, and no read-only file where the file is written or appended to.
  void fileBoxDialogs_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("written");
    QTest::newRow("import source")
        << u"txtImportSourceFileName"_qs << u"Import - Zdrojový soubor"_qs << false << false;
    QTest::newRow("import destination, existing")
        << u"txtImportDestinationFileNameExist"_qs
        << u"Import - Cílový soubor - Existující soubor"_qs << false << true;
    QTest::newRow("import destination, new")
        << u"txtImportDestinationFileNameNew"_qs << u"Import - Cílový soubor - Nový soubor"_qs
        << true << true;
    QTest::newRow("export source, other file")
        << u"txtExportSourceFileNameExist"_qs << u"Export - Zdrojový soubor - Existující soubor"_qs
        << false << false;
    QTest::newRow("export destination")
        << u"txtExportDestinationFileName"_qs << u"Export - Cílový soubor"_qs << true << true;
  }
  void fileBoxDialogs() {
    QFETCH(QString, box);
    QFETCH(QString, title);
    QFETCH(bool, save);
    QFETCH(bool, written);
    TWizard t;
    auto *edit = t.W.findChild<TFilenameEdit *>(box);
    QVERIFY(edit);
    edit->ButtonClick();
    const Platform::TFileDialogRequest &r = t.Dialogs.Requests.back();
    QCOMPARE(r.Title, title);
    QCOMPARE(r.Kind == Platform::TFileDialogKind::Save, save);
    QVERIFY(r.Options.PathMustExist && !r.Options.ShowReadOnlyBox);
    QCOMPARE(r.Options.FileMustExist, !save);
    QCOMPARE(r.Options.OverwritePrompt, save);
    QCOMPARE(r.Options.NoReadOnlyReturn, written);
  }

  // Each missing or wrong choice shows its error box, focuses the control and keeps the page.
  void messages_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("page");
    const QString importDest = u"wpImportDestinationFile"_qs;
    QTest::newRow("no operation") << -1 << ""
                                  << ""
                                  << "" << u"Vyberte prosím požadovanou operaci."_qs
                                  << "lstOperation"
                                  << "wpOperation";
    QTest::newRow("import source empty")
        << 0 << ""
        << ""
        << "" << u"Vyberte prosím zdrojový soubor pro import."_qs << "txtImportSourceFileName"
        << "wpImportSourceFile";
    QTest::newRow("import source missing")
        << 0 << ""
        << "<missing>"
        << "" << u"Zdrojový soubor pro import neexistuje. Vyberte prosím jiný."_qs
        << "txtImportSourceFileName"
        << "wpImportSourceFile";
    QTest::newRow("import source is a folder")
        << 0 << ""
        << "<dir>"
        << "" << u"Zdrojový soubor pro import neexistuje. Vyberte prosím jiný."_qs
        << "txtImportSourceFileName"
        << "wpImportSourceFile";
    QTest::newRow("import existing destination empty")
        << 0 << "rbImportDestinationFileNameExist"
        << "<fixture>"
        << "" << u"Vyberte prosím cílový soubor pro import."_qs
        << "txtImportDestinationFileNameExist" << importDest;
    QTest::newRow("import existing destination missing")
        << 0 << "rbImportDestinationFileNameExist"
        << "<fixture>"
        << "<missing>" << u"Cílový soubor pro import neexistuje. Vyberte prosím jiný."_qs
        << "txtImportDestinationFileNameExist" << importDest;
    QTest::newRow("import new destination empty")
        << 0 << "rbImportDestinationFileNameNew"
        << "<fixture>"
        << "" << u"Vyberte prosím cílový soubor pro import."_qs << "txtImportDestinationFileNameNew"
        << importDest;
    QTest::newRow("export other source empty")
        << 1 << "rbExportSourceFileNameExist"
        << ""
        << "" << u"Vyberte prosím zdrojový soubor pro export."_qs << "txtExportSourceFileNameExist"
        << "wpExportSourceFile";
    QTest::newRow("export other source is a folder")
        << 1 << "rbExportSourceFileNameExist"
        << "<dir>"
        << "" << u"Zdrojový soubor pro export neexistuje. Vyberte prosím jiný."_qs
        << "txtExportSourceFileNameExist"
        << "wpExportSourceFile";
    QTest::newRow("export destination empty")
        << 1 << "rbExportSourceFileNameFromProject"
        << ""
        << "" << u"Vyberte prosím cílový soubor pro export."_qs << "txtExportDestinationFileName"
        << "wpExportDestinationFile";
  }
  void messages() {
    QFETCH(int, operation);
    QFETCH(QString, choice);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, page);
    TWizard t;
    t.W.activateWindow();
    auto path = [&t](QString text) {
      text.replace(u"<fixture>"_qs, Fixture);
      text.replace(u"<dir>"_qs, t.Dir.path());
      text.replace(u"<missing>"_qs, t.Path(u"missing.txt"_qs));
      return text;
    };
    Ui::frmImportExport *ui = t.ui();
    t.ChooseOperation(operation);
    if (operation == 0 && t.Page() == u"wpImportSourceFile"_qs) {
      ui->txtImportSourceFileName->setText(path(source));
      t.W.NextButtonClick();
      if (t.Page() == u"wpImportDestinationFile"_qs) {
        t.W.findChild<QRadioButton *>(choice)->setChecked(true);
        ui->txtImportDestinationFileNameExist->setText(path(destination));
        ui->txtImportDestinationFileNameNew->setText(path(destination));
        t.W.FinishButtonClick();
      }
    } else if (operation == 1) {
      t.W.findChild<QRadioButton *>(choice)->setChecked(true);
      ui->txtExportSourceFileNameExist->setText(path(source));
      t.W.NextButtonClick();
      if (t.Page() == u"wpExportDestinationFile"_qs)
        t.W.FinishButtonClick();
    }
    QCOMPARE(t.Boxes.Requests.size(), size_t(1));
    QCOMPARE(t.Boxes.Requests[0].Text, message);
    QCOMPARE(t.Boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
    QCOMPARE(t.Boxes.Requests[0].Buttons, Platform::TMsgButtons::OK);
    QCOMPARE(t.Page(), page);
    QVERIFY(t.W.focusWidget());
    QCOMPARE(t.W.focusWidget()->objectName(), focus);
    QVERIFY(!QFileInfo::exists(t.Path(u"missing.txt"_qs)));
  }

  // A project list left without a selection names no file: asked for like an empty box.
  void projectListWithoutSelection_data() {
    QTest::addColumn<bool>("import");
    QTest::addColumn<QString>("message");
    QTest::newRow("import destination") << true << u"Vyberte prosím cílový soubor pro import."_qs;
    QTest::newRow("export source") << false << u"Vyberte prosím zdrojový soubor pro export."_qs;
  }
  void projectListWithoutSelection() {
    QFETCH(bool, import);
    QFETCH(QString, message);
    TWizard t;
    if (import) {
      t.ToImportDestination();
      t.ui()->rbImportDestinationFileNameFromProject->setChecked(true);
      t.ui()->lstImportDestinationFileNameFromProject->clearSelection();
      t.W.FinishButtonClick();
    } else {
      t.ChooseOperation(1);
      t.ui()->lstExportSourceFileNameFromProject->clearSelection();
      t.W.NextButtonClick();
    }
    QCOMPARE(t.Boxes.Requests.size(), size_t(1));
    QCOMPARE(t.Boxes.Requests[0].Text, message);
    QCOMPARE(t.Page(), import ? u"wpImportDestinationFile"_qs : u"wpExportSourceFile"_qs);
    QCOMPARE(SortedDescriptions(t.Project.Fields()), Sorted({u"stará"_qs, u"druhá"_qs}));
  }

  // --- failures --------------------------------------------------------------------------------

  // A failing step reaches the caller with every progress operation closed; the wizard stays on
  // its page, and the next run works with the same scratch project.
  void failureLeavesTheWizardOnItsPage_data() {
    QTest::addColumn<bool>("badSource");
    QTest::newRow("source is no 2.x database") << true;
    QTest::newRow("appended file is no database") << false;
  }
  void failureLeavesTheWizardOnItsPage() {
    QFETCH(bool, badSource);
    TWizard t;
    const QString junk = t.Path(u"junk.txt"_qs);
    WriteAll(junk, "this is no database\r\n");
    const QString destination = t.Path(u"dest.kld"_qs);
    t.ToImportDestination(badSource ? junk : Fixture);
    if (badSource) {
      t.ui()->txtImportDestinationFileNameNew->setText(destination);
    } else {
      t.ui()->rbImportDestinationFileNameExist->setChecked(true);
      t.ui()->txtImportDestinationFileNameExist->setText(junk);
    }
    QVERIFY_THROWS_EXCEPTION(Exception, t.W.FinishButtonClick());
    QCOMPARE(t.Page(), u"wpImportDestinationFile"_qs);
    QCOMPARE(t.W.frmProgress()->Fields().Count(), 0);
    QVERIFY(!QFileInfo::exists(destination));
    QCOMPARE(ReadAll(junk), QByteArray("this is no database\r\n"));
    QCOMPARE(t.W.FilesConv()->Count(), 1);
    QCOMPARE(SortedDescriptions(t.Project.Fields()), Sorted({u"stará"_qs, u"druhá"_qs}));

    t.W.BackButtonClick();
    t.ui()->txtImportSourceFileName->setText(Fixture);
    t.W.NextButtonClick();
    t.ui()->rbImportDestinationFileNameNew->setChecked(true);
    t.ui()->txtImportDestinationFileNameNew->setText(destination);
    t.ui()->cbImportDestinationFileNameAddToProject->setChecked(false);
    t.W.FinishButtonClick();
    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QCOMPARE(DatabaseOnDisk(destination), FixtureDescriptions());
  }

  // --- progress --------------------------------------------------------------------------------

  // The progress window shows once an operation has run 200 ms, and the wizard is disabled
  // exactly while it is shown.
  void progressWindowAfterTheDelay_data() {
    QTest::addColumn<int>("msecsPerReading");
    QTest::addColumn<QList<bool>>("locks");
    QTest::newRow("clock standing still") << 0 << QList<bool>();
    QTest::newRow("clock running") << 40 << QList<bool>{true, false};
  }
  void progressWindowAfterTheDelay() {
    QFETCH(int, msecsPerReading);
    QFETCH(QList<bool>, locks);
    TWizard t;
    t.Clock.StepAfterEachReading(msecsPerReading);
    QList<bool> seen;
    QList<bool> enabledWhileShown;
    TQvProgressOnLockUI original = t.W.frmProgress()->OnLockUI;
    t.W.frmProgress()->OnLockUI = [&](bool NeedLock) {
      original(NeedLock);
      seen << NeedLock;
      enabledWhileShown << t.W.isEnabled();
    };
    t.ImportIntoNewFile(t.Path(u"new.kld"_qs), true);
    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QCOMPARE(seen, locks);
    if (!locks.isEmpty())
      QCOMPARE(enabledWhileShown, (QList<bool>{false, true}));
    QVERIFY(!t.W.frmProgress()->isVisible());
    QVERIFY(t.W.isEnabled());
  }

  // The progress window belongs to the wizard: it stays above it, stays live while the wizard
  // is locked, and the wizard cannot be closed (the window manager's close box) while it runs.
  void wizardStaysWhileAnOperationRuns() {
    TWizard t;
    // Soon long enough for the progress window to show.
    t.Clock.StepAfterEachReading(40);
    TfrmProgress *progress = t.W.frmProgress();
    QCOMPARE(progress->parentWidget(), &t.W);
    QCOMPARE(progress->windowModality(), Qt::WindowModal);
    bool closed = false, visibleAfterwards = false, progressEnabled = false;
    TQvProgressOnLockUI original = progress->OnLockUI;
    progress->OnLockUI = [&](bool NeedLock) {
      original(NeedLock);
      if (!NeedLock)
        return;
      progressEnabled = progress->isEnabled();
      closed = t.W.close();
      t.W.reject();
      visibleAfterwards = t.W.isVisible();
    };
    t.ImportIntoNewFile(t.Path(u"new.kld"_qs), false);
    QVERIFY(!closed);
    QVERIFY(visibleAfterwards);
    QVERIFY(progressEnabled);
    QCOMPARE(t.Page(), u"wpFinish"_qs);
    QVERIFY(t.W.close());
  }

  void getFileConvLog() {
    TWizard t;
    TQvFile *first = t.W.GetFileConv();
    QCOMPARE(t.W.GetFileConv(), first);
    const QString p = u"frmImportExport|GetFileConv|"_qs;
    QCOMPARE(t.Log.Entries.filter(p), (QStringList{p + u"Start"_qs, p + u"Creating new TQvFiles"_qs,
                                                   p + u"Adding new TQvFile"_qs, p + u"End"_qs,
                                                   p + u"Start"_qs, p + u"End"_qs}));
  }

  // --- the main window's command ---------------------------------------------------------------

  // The user's way through the wizard: the fixture imported into a new file of the project.
  static void ImportIntoNewFile(TfrmImportExport &wizard, const QString &destination) {
    wizard.ui()->lstOperation->setCurrentRow(0);
    wizard.NextButtonClick();
    wizard.ui()->txtImportSourceFileName->setText(Fixture);
    wizard.NextButtonClick();
    wizard.ui()->rbImportDestinationFileNameNew->setChecked(true);
    wizard.ui()->txtImportDestinationFileNameNew->setText(destination);
    wizard.FinishButtonClick();
  }

  void mainWindowRunsTheWizardLocked() {
    MainWindowKit m({.OpenProject = true});
    TfrmMain &main = m.W;
    QVERIFY(main.ui()->actFileImportExport->isEnabled());
    ModalAnswerer<TfrmImportExport> answerer;
    int lockWhileOpen = -1;
    QStringList listed;
    answerer.Then([&](TfrmImportExport *wizard) {
      lockWhileOpen = main.LockCount();
      listed << wizard->ui()->lstExportSourceFileNameFromProject->item(0)->text();
      wizard->ui()->cmdCancel->click();
    });
    main.ui()->actFileImportExport->trigger();
    QCOMPARE(answerer.Shown, 1);
    QCOMPARE(answerer.Unexpected, 0);
    QCOMPARE(lockWhileOpen, 1);
    QCOMPARE(listed, QStringList{m.Path(u"db.kld"_qs)});
    QCOMPARE(main.LockCount(), 0);
  }

  // An import that re-reads the project brings events the last refresh never judged, and with no
  // time ahead the refresh timer had stopped: the window refreshes after the wizard, so they are
  // listed (and remind) at once.
  void importIntoTheProjectIsShownAtOnce() {
    MainWindowKit m({.OpenProject = true});
    TfrmMain &main = m.W;
    QVERIFY(!main.RefreshTimer()->isActive());
    ModalAnswerer<TfrmImportExport> answerer;
    answerer.Then([&](TfrmImportExport *wizard) {
      ImportIntoNewFile(*wizard, m.Path(u"new.kld"_qs));
      wizard->accept();
    });
    main.ui()->actFileImportExport->trigger();
    QCOMPARE(answerer.Shown, 1);
    QCOMPARE(main.Files()->Count(), 2);
    m.Settle();
    QCOMPARE(m.Rows().size(), main.GetFields()->Count());
    QVERIFY(main.GetFields()->Count() > 0);
  }

  // A quit asked for in the middle of an import (the wizard's close box, then the end of the
  // program) is refused: the program finishes the import with its windows, and ends only when
  // asked again afterwards. Runs in the application's own event loop, bounded in time.
  void quitDuringAnImportLeavesNoWindowlessProgram() {
    MainWindowKit m({.OpenProject = true, .Show = false});
    m.Clock.StepAfterEachReading(40);
    TfrmMain &main = m.W;
    main.setGeometry(60, 60, 600, 400);
    main.show();
    bool wizardStayed = false, mainStayed = false, mainAfterImport = false;
    QPoint progressCentre, mainCentre;
    ModalAnswerer<TfrmImportExport> answerer;
    answerer.Then([&](TfrmImportExport *wizard) {
      TfrmProgress *progress = wizard->frmProgress();
      TQvProgressOnLockUI original = progress->OnLockUI;
      progress->OnLockUI = [&, progress, wizard, original](bool NeedLock) {
        original(NeedLock);
        if (!NeedLock)
          return;
        QTimer::singleShot(0, [&, progress, wizard] {
          progressCentre = progress->frameGeometry().center();
          mainCentre = main.frameGeometry().center();
          wizard->close();
          QApplication::quit();
          wizardStayed = wizard->isVisible();
          mainStayed = main.isVisible();
        });
      };
      ImportIntoNewFile(*wizard, m.Path(u"new.kld"_qs));
      mainAfterImport = main.isVisible();
      wizard->reject();
      QTimer::singleShot(0, &main, &QWidget::close);
    });
    QTimer::singleShot(0, main.ui()->actFileImportExport, &QAction::trigger);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(30000);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(answerer.Shown, 1);
    QVERIFY(wizardStayed);
    QVERIFY(mainStayed);
    QVERIFY(mainAfterImport);
    QCOMPARE(progressCentre, mainCentre);
    QVERIFY(!main.isVisible());
  }
};

QTEST_MAIN(tst_frmImportExport)
#include "tst_frmImportExport.moc"
