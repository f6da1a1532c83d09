#include "FileDialogs.h"
#include "ScriptedBoxes.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QTreeView>
#include <QtTest>

using namespace Platform;

class tst_FileDialogs : public QObject {
  Q_OBJECT
private slots:
  void filterInQtSyntax_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("project")
        << u"Quorvan Kolibrant - Projekt (*.klp)|*.klp|Všechny soubory (*.*)|*.*"_qs
        << u"Quorvan Kolibrant - Projekt (*.klp);;Všechny soubory (*)"_qs;
    QTest::newRow("database") << u"Quorvan Kolibrant - Databáze (*.kld)|*.kld"_qs
                              << u"Quorvan Kolibrant - Databáze (*.kld)"_qs;
    QTest::newRow("description without patterns")
        << u"Text|*.txt;*.csv"_qs << u"Text (*.txt *.csv)"_qs;
    QTest::newRow("description naming several patterns")
        << u"Text (*.txt;*.csv)|*.txt;*.csv"_qs << u"Text (*.txt *.csv)"_qs;
    QTest::newRow("empty description") << u"|*.klp"_qs << u"*.klp"_qs;
    QTest::newRow("dangling description")
        << u"Projekt (*.klp)|*.klp|Zbytek"_qs << u"Projekt (*.klp)"_qs;
    QTest::newRow("empty") << QString() << QString();
  }
  void filterInQtSyntax() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(ToQtFilter(filter), qt);
  }

  void scriptedChooserAnswersAndIsReplaceable() {
    TFileDialogRequest seen;
    const FileDialogHandler before =
        SetFileDialogHandler([&seen](const TFileDialogRequest &request) {
          seen = request;
          return std::optional<TFileDialogResult>(TFileDialogResult{u"/tmp/a.klp"_qs, true});
        });
    QVERIFY(!before);
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Save;
    request.Title = u"Nový projekt"_qs;
    request.DefaultExt = u"klp"_qs;
    const auto chosen = ExecuteFileDialog(request);
    QVERIFY(chosen.has_value());
    QCOMPARE(chosen->FileName, u"/tmp/a.klp"_qs);
    QVERIFY(chosen->ReadOnly);
    QCOMPARE(seen.Title, u"Nový projekt"_qs);
    QVERIFY(seen.Kind == TFileDialogKind::Save);

    SetFileDialogHandler([](const TFileDialogRequest &) { return std::nullopt; });
    QVERIFY(!ExecuteFileDialog(request).has_value());
    SetFileDialogHandler(nullptr);
  }

  // A dialog that must not return a read-only file says so and stays open, for both kinds.
  void readOnlyFileIsRefused_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
  }
  void readOnlyFileIsRefused() {
    QFETCH(bool, save);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"p.klp"_qs);
    {
      QFile file(fileName);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    ScriptedBoxes boxes;
    int shown = 0;
    QTimer driver;
    driver.setInterval(5);
    connect(&driver, &QTimer::timeout, [&] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return;
      if (++shown > 1)
        return dialog->reject();
      dialog->selectFile(fileName);
      static_cast<QDialog *>(dialog)->accept();
    });
    driver.start();
    TFileDialogRequest request;
    request.Kind = save ? TFileDialogKind::Save : TFileDialogKind::Open;
    request.InitialDir = dir.path();
    request.Filter = u"Projekt (*.klp)|*.klp"_qs;
    request.Options.FileMustExist = !save;
    request.Options.NoReadOnlyReturn = true;
    QVERIFY(!ExecuteFileDialog(request).has_value());
    QCOMPARE(shown, 2);
    QCOMPARE(boxes.Requests.size(), size_t(1));
    QVERIFY(boxes.Requests.front().Text.contains(u"Soubor je určen jen pro čtení."_qs));
  }

  // A name in a folder that does not exist is refused by the dialog, which stays open: the
  // write would fail only after the choice was taken.
  void nameInAMissingFolderIsRefused() {
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"missing/p.klp"_qs);
    ScriptedBoxes boxes;
    int shown = 0;
    QTimer driver;
    driver.setInterval(5);
    connect(&driver, &QTimer::timeout, [&] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return;
      if (++shown > 1)
        return dialog->reject();
      dialog->selectFile(fileName);
      static_cast<QDialog *>(dialog)->accept();
    });
    driver.start();
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Save;
    request.InitialDir = dir.path();
    request.Filter = u"Projekt (*.klp)|*.klp"_qs;
    request.Options.PathMustExist = true;
    QVERIFY(!ExecuteFileDialog(request).has_value());
    QCOMPARE(shown, 2);
    QCOMPARE(boxes.Requests.size(), size_t(1));
    QVERIFY(boxes.Requests.front().Text.startsWith(dir.filePath(u"missing"_qs) + u'\n'));
    QVERIFY(!QFileInfo::exists(fileName));
  }

  // The dialog tells a file's type by its name alone: reading a file to tell it may never end
  // (/proc/kmsg, a FIFO). A file whose content says otherwise than its name shows it.
  void fileTypesAreToldByName() {
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"picture"_qs));
    {
      QFile out(file.filePath());
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    }
    const QMimeDatabase types;
    const QString byName = types.mimeTypeForFile(file, QMimeDatabase::MatchExtension).comment();
    QVERIFY(types.mimeTypeForFile(file).comment() != byName);
    QString told;
    QTimer driver;
    driver.setInterval(5);
    connect(&driver, &QTimer::timeout, [&] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return;
      told = dialog->iconProvider()->type(file);
      dialog->reject();
    });
    driver.start();
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Open;
    request.InitialDir = dir.path();
    QVERIFY(!ExecuteFileDialog(request).has_value());
    QCOMPARE(told, byName);
  }

  // Qt's own dialog speaks the program's language whatever the system's locale, shows every
  // column's texts whole, fits on the screen, and opens again at the size the user gave it.
  void dialogIsCzechWithWholeColumns() {
    QTemporaryDir dir;
    {
      QFile file(dir.filePath(u"p.klp"_qs));
      QVERIFY(file.open(QIODevice::ReadWrite));
      file.write(QByteArray(250, 'x'));
      QVERIFY(file.flush());
      QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 18), QTime(1, 8, 43)),
                               QFileDevice::FileModificationTime));
    }
    QVERIFY(QDir(dir.path()).mkdir(u"Archiv"_qs));
    QStringList seen;
    QSize given;
    DriveDialog([&](QFileDialog *dialog) {
      auto *list = dialog->findChild<QTreeView *>();
      const auto row = [list](const QString &name) {
        const QModelIndex first = list->model()
                                      ->match(list->model()->index(0, 0, list->rootIndex()),
                                              Qt::DisplayRole, name, 1, Qt::MatchExactly)
                                      .value(0);
        return QStringList{first.siblingAtColumn(1).data().toString(),
                           first.siblingAtColumn(3).data().toString()};
      };
      const auto clipped = [list] {
        QList<int> columns;
        for (int column = 0; column < list->header()->count(); ++column)
          if (list->header()->sectionSize(column) <
              qMax(static_cast<QAbstractItemView *>(list)->sizeHintForColumn(column),
                   list->header()->sectionSizeHint(column)))
            columns << column;
        return columns;
      };
      if (!QTest::qWaitFor([&] { return !row(u"p.klp"_qs)[1].isEmpty() && clipped().isEmpty(); }))
        seen << u"clipped columns %1"_qs.arg(clipped().size());
      seen << dialog->locale().name() << row(u"p.klp"_qs)
           << list->model()
                  ->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                          u"Archiv"_qs)
                  .value(0)
                  .siblingAtColumn(2)
                  .data()
                  .toString();
      const QSize room = dialog->screen()->availableSize();
      if (dialog->width() > room.width() || dialog->height() > room.height())
        seen << u"larger than the screen"_qs;
      given = dialog->size() - QSize(40, 30);
      dialog->resize(given);
    });
    TFileDialogRequest request;
    request.InitialDir = dir.path();
    QVERIFY(!ExecuteFileDialog(request).has_value());
    QCOMPARE(seen, (QStringList{u"cs_CZ"_qs, u"250 bajty"_qs, u"18.12.26 1:08"_qs, u"Složka"_qs}));
    QSize reopened;
    DriveDialog([&](QFileDialog *dialog) { reopened = dialog->size(); });
    QVERIFY(!ExecuteFileDialog(request).has_value());
    QCOMPARE(reopened, given);
  }

private:
  // Runs the action on the next file dialog once it is shown, then cancels it.
  void DriveDialog(std::function<void(QFileDialog *)> AAction) {
    QTimer::singleShot(0, this, [this, AAction] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return DriveDialog(AAction);
      AAction(dialog);
      dialog->reject();
    });
  }
};

QTEST_MAIN(tst_FileDialogs)
#include "tst_FileDialogs.moc"
