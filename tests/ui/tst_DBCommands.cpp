/*
 * Runs the database commands of the main window (create, add, save, save as, remove, tick) against
 * real files in a project folder, with file dialogs, message boxes and the file error dialog
 * answered by script. A test builds a TMain, queues its answers, triggers an action and then
 * compares what the window holds with what is on disk. The answers have to be queued before the
 * command runs, because the dialogs open inside it. Many tests end by checking that the lock count
 * is back at 0, since a command that returns early must release its lock too.
 */
#include "Errors.h"
#include "MainWindowTestKit.h"
#include "u_AppStorage.h"
#include "u_Cathegories.h"

#include <QtTest>
#include <unistd.h>

namespace {

// Label and pattern alternate, separated by bars. The create and add tests compare the whole
// string with the request's filter, so a change to either half of a pair shows up in both.
const QString DatabaseFilter =
    u"Quorvan Kolibrant - Databáze (*.kld)|*.kld|Všechny soubory (*.*)|*.*"_qs;
const QString SaveAsNeedsOne =
    u"Pro uložení souboru pod jiným názvem je třeba mít vybrán právě jeden soubor."_qs;
const QString ConfirmDelete =
    u"Vybraná databáze bude odebrána z projektu (na disku zůstane zachována)."_qs;
const QString ConfirmDeleteAll =
    u"Všechny databáze budou odebrány z projektu (na disku zůstanou zachovány)."_qs;

// A database file with one event, written without the window.
void WriteDatabase(const QString &fileName, const QString &description) {
  TQvFiles files;
  TQvFile *file = files.Add();
  TQvField *field = files.Fields()->Add();
  // The event is tied to its database by the file's ID, the same link NewProject makes, so the ID
  // has to be taken from the file that Add has just returned.
  field->SetFileID(file->ID());
  field->SetDescription(description);
  field->SetTaskTime(T0 + 1);
  file->SaveToFile(fileName, false);
}

// A main window whose boxes are answered Yes unless scripted, which ticks new databases and
// categories and asks before a database leaves the project.
struct TMain : MainWindowKit {
  TMain()
      : MainWindowKit({.BoxAnswer = Platform::TMsgResult::Yes, .Options = [](TMainOptions &o) {
                         o.optCheckAddedFiles = true;
                         o.optCheckAddedCathegories = true;
                         // This is only the starting value: remove() sets the option again for
                         // each of its rows to cover the unasked case.
                         o.optConfirmDBDelete = true;
                       }}) {}

  // A project on disk with one database per name, each holding one event named after it in
  // the category given by its position ("K0", "K1", ...).
  void NewProject(const QStringList &databases) {
    // The name has to be set before Post below, which writes the project under it.
    // ProjectEntriesOnDisk later reads that same path.
    W.Files()->SetFileName(ProjectFile());
    for (int i = 0; i < databases.size(); ++i) {
      TQvFile *file = AddDatabase(databases.at(i));
      TQvField *field = W.GetFields()->Add();
      field->SetFileID(file->ID());
      // Each event gets a category of its own: NewProject({"a.kld", "b.kld"}) puts the event
      // "a.kld" into K0 and the event "b.kld" into K1. Category commands therefore have one entry
      // per database to act on.
      field->SetCathegory(u"K%1"_qs.arg(i));
      field->SetDescription(databases.at(i));
      field->SetTaskTime(T0 + 1);
    }
    // Puts the project and its databases on disk. Tests read, hard-link or delete these files
    // straight after NewProject, so they must exist by the time it returns.
    W.Post(false);
    Refresh();
  }

  // Makes the selection exactly the given rows: the old one is cleared first, so an empty list
  // leaves nothing selected. Rows follow the order of the names given to NewProject, so
  // Select({1}) picks "b.kld" of a and b. Each row must exist, as its item is used unchecked.
  void Select(const QList<int> &rows) {
    ui()->lstFiles->clearSelection();
    for (int row : rows)
      ui()->lstFiles->item(row)->setSelected(true);
  }

  // The event list's descriptions, sorted.
  QStringList Rows() const {
    // Named in full because this method hides the one of the base; a plain Rows() would call
    // itself without end. Sorting frees the comparisons from the order in which the window shows
    // the events.
    QStringList rows = MainWindowKit::Rows();
    rows.sort();
    return rows;
  }
  // The texts as the user sees them, in list order. They hold more than the name: saveAs() expects
  // a row to end with the full path and a closing bracket.
  QStringList DatabaseRows() const {
    QStringList rows;
    for (int i = 0; i < ui()->lstFiles->count(); ++i)
      rows << ui()->lstFiles->item(i)->text();
    return rows;
  }
  // Full paths in project order, taken from memory. Compared with ProjectEntriesOnDisk they show
  // whether the window and the saved project agree.
  QStringList FileNames() const {
    QStringList names;
    for (int i = 0; i < W.Files()->Count(); ++i)
      names << W.Files()->GetItem(i)->FileName();
    return names;
  }
  // The databases the project file on disk names, read without reading the databases.
  QStringList ProjectEntriesOnDisk() const {
    QStringList names;
    // Latin-1 gives every byte a character, so decoding cannot fail, whatever the file holds. The
    // names used by the tests are plain ASCII and come through unchanged.
    const QString text = QString::fromLatin1(ReadAll(ProjectFile()));
    // The group stops at the next "<", so each match stays within one element. The caller then
    // keeps only the last part of the path: an entry "sub/new.kld" is returned as "new.kld", and a
    // test that cares about the folder must look at the file itself.
    static const QRegularExpression entry(u"<FileName>([^<]*)</FileName>"_qs);
    for (auto it = entry.globalMatch(text); it.hasNext();)
      names << QFileInfo(it.next().captured(1)).fileName();
    return names;
  }
};

} // namespace

// Every test makes its own TMain, so scripted answers and recorded requests do not carry over from
// one test, or one data row, to the next. Functions ending in _data supply the rows for the test
// of the same name.
class tst_DBCommands : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QuietOffscreenWarnings(); }

  // --- create and add ---------------------------------------------------------------------------

  void create_data() {
    // A name relative to the project folder, or a null string for a cancelled dialog. "databases"
    // is what both the window and the project file must list afterwards, "written" whether the
    // chosen file must exist, and "error" a part of the expected message.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("error");
    QTest::newRow("cancelled") << QString() << false << QStringList{u"a.kld"_qs} << false
                               << QString();
    QTest::newRow("a new name") << u"new.kld"_qs << false << QStringList{u"a.kld"_qs, u"new.kld"_qs}
                                << true << QString();
    // Never written afterwards, but the project must still open: the empty file is made once.
    QTest::newRow("read-only: listed, its empty file made")
        << u"new.kld"_qs << true << QStringList{u"a.kld"_qs, u"new.kld"_qs} << true << QString();
    // An entry without its file would break the next open: it goes again, and the user is told.
    QTest::newRow("read-only, its empty file cannot be made")
        << u"missing/new.kld"_qs << true << QStringList{u"a.kld"_qs} << false
        << u"se nepodařilo vytvořit, proto nebyl do projektu přidán"_qs;
    // The dialog is a save dialog, so the user may well confirm overwriting a.kld. The command has
    // to notice that the file belongs to the project before it makes an empty database there.
    QTest::newRow("a file of the project is refused, not emptied")
        << u"a.kld"_qs << false << QStringList{u"a.kld"_qs} << true
        << u"je již součástí projektu"_qs;
  }
  void create() {
    QFETCH(QString, chosen);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, databases);
    QFETCH(bool, written);
    QFETCH(QString, error);
    TMain m;
    m.NewProject({u"a.kld"_qs});
    // Kept to show that no row touches the existing database, not even the one that chooses it as
    // the new file.
    const QByteArray before = ReadAll(m.Path(u"a.kld"_qs));
    // Cancelling is scripted as an empty name, so the null string must not go through Path, which
    // would turn it into a location in the project folder.
    m.Dialogs.Choose(chosen.isEmpty() ? QString() : m.Path(chosen), readOnly);
    QVERIFY(m.ui()->actDBCreate->isEnabled());
    m.ui()->actDBCreate->trigger();

    // Checked before the first request is taken by index below. It also shows that a refusal does
    // not open the dialog a second time.
    QCOMPARE(m.Dialogs.Requests.size(), size_t(1));
    const Platform::TFileDialogRequest &r = m.Dialogs.Requests[0];
    QCOMPARE(r.Title, u"Nový databázový soubor"_qs);
    QVERIFY(r.Kind == Platform::TFileDialogKind::Save);
    QCOMPARE(r.Filter, DatabaseFilter);
    QCOMPARE(r.DefaultExt, u"kld"_qs);
    QVERIFY(r.Options.ShowReadOnlyBox && r.Options.OverwritePrompt && r.Options.CreatePrompt &&
            r.Options.PathMustExist && r.Options.NoReadOnlyReturn);
    // The kit notes the lock count each time a dialog opens. One entry of 1 means one dialog,
    // opened with the window locked exactly once; the next line checks that the lock is gone
    // again.
    QCOMPARE(m.LocksWhileDialogOpen, QList<int>{1});
    QCOMPARE(m.W.LockCount(), 0);

    QStringList listed;
    for (const QString &name : m.FileNames())
      listed << QFileInfo(name).fileName();
    // The list in memory and the entries on disk must both match, and nothing may be left to save.
    // A refused file must not stay behind in either place.
    QCOMPARE(listed, databases);
    QCOMPARE(m.ProjectEntriesOnDisk(), databases);
    QVERIFY(!m.W.Files()->Changed());
    // Cancelling names no file, and a.kld is there whatever the command does, so existence says
    // something only for the other names.
    if (!chosen.isEmpty() && chosen != u"a.kld"_qs)
      QCOMPARE(QFile::exists(m.Path(chosen)), written);
    // The file must be a readable database without events, not merely exist.
    if (written && chosen == u"new.kld"_qs)
      QCOMPARE(DatabaseDescriptionsOnDisk(m.Path(chosen)), QStringList());
    QCOMPARE(ReadAll(m.Path(u"a.kld"_qs)), before);
    // A new database is added at the end. With two databases the last one carries the flag chosen
    // in the dialog; with one, the last is a.kld, which must stay writable. The row
    // "missing/new.kld" chooses read-only but ends with one database, so it expects false.
    QCOMPARE(m.W.Files()->GetItem(m.W.Files()->Count() - 1)->ReadOnly(),
             readOnly && databases.size() > 1);
    // Success is silent. Otherwise a fragment is enough, because the messages also contain the
    // path of the file.
    if (error.isEmpty())
      QVERIFY(m.Boxes.Requests.empty());
    else
      QVERIFY(m.Boxes.Texts().join(u'\n').contains(error));
    // The dialogs move to the folder of the chosen file even when the command then refuses it or
    // fails to make it: "missing/new.kld" leaves them at "missing/". Only cancelling keeps the old
    // folder.
    QCOMPARE(m.W.DialogsInitialDir(),
             chosen.isEmpty() ? QString() : QFileInfo(m.Path(chosen)).absolutePath() + u'/');
  }

  // The new-project question answered Yes goes on to create the first database.
  void newProjectCreatesItsFirstDatabase() {
    TMain m;
    // The choices are used in the order they are queued: the first answers the dialog for the
    // project's name, the second the dialog for its first database.
    m.Dialogs.Choose(m.ProjectFile());
    m.Dialogs.Choose(m.Path(u"first.kld"_qs));
    m.Boxes.Answer(Platform::TMsgResult::Yes);
    m.W.actFileNewExecute();
    QCOMPARE(m.Dialogs.Requests.size(), size_t(2));
    QCOMPARE(m.Dialogs.Requests[1].Title, u"Nový databázový soubor"_qs);
    // The entry is read from disk, so the project has been saved again after the database joined
    // it.
    QCOMPARE(m.ProjectEntriesOnDisk(), QStringList{u"first.kld"_qs});
    QVERIFY(QFile::exists(m.Path(u"first.kld"_qs)));
    QCOMPARE(m.W.LockCount(), 0);
  }

  void add_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable") << false;
    QTest::newRow("read-only") << true;
  }
  void add() {
    QFETCH(bool, readOnly);
    TMain m;
    m.NewProject({u"a.kld"_qs});
    // Written outside the window, so its event can appear in the list only if the command has
    // really loaded the file.
    WriteDatabase(m.Path(u"b.kld"_qs), u"b.kld"_qs);
    const QByteArray before = ReadAll(m.Path(u"b.kld"_qs));
    m.Dialogs.Choose(m.Path(u"b.kld"_qs), readOnly);
    m.ui()->actDBAdd->trigger();
    m.Settle();

    const Platform::TFileDialogRequest &r = m.Dialogs.Requests.at(0);
    QCOMPARE(r.Title, u"Otevřít databázový soubor"_qs);
    QVERIFY(r.Kind == Platform::TFileDialogKind::Open);
    QCOMPARE(r.Filter, DatabaseFilter);
    QCOMPARE(r.DefaultExt, u"kld"_qs);
    QVERIFY(r.Options.ShowReadOnlyBox && r.Options.FileMustExist && r.Options.PathMustExist);
    // Create sets this option, add must not: an existing write-protected file may be opened, while
    // a new one could not be written there.
    QVERIFY(!r.Options.NoReadOnlyReturn);
    QCOMPARE(m.LocksWhileDialogOpen, QList<int>{1});

    QCOMPARE(m.Rows(), (QStringList{u"a.kld"_qs, u"b.kld"_qs}));
    QCOMPARE(m.W.Files()->GetItem(1)->ReadOnly(), readOnly);
    QCOMPARE(m.ProjectEntriesOnDisk(), (QStringList{u"a.kld"_qs, u"b.kld"_qs}));
    // Adding only reads the database. Its bytes stay the same and nothing is left marked as
    // changed, while the project file already has the new entry.
    QCOMPARE(ReadAll(m.Path(u"b.kld"_qs)), before);
    QVERIFY(!m.W.Files()->AnyChanged());
    QCOMPARE(m.W.LockCount(), 0);
  }

  // A file that is no database, or one the project has already, never joins the project: an
  // entry without the file's events would write an empty database over it.
  void addRefused_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    // Well-formed XML with the wrong root element, so the refusal comes from looking at the
    // content and not from the XML reader. The next row is not XML at all and leaves the wording
    // open; for it the test counts the error box only.
    QTest::newRow("not a database")
        << u"notes.kld"_qs << QByteArray("<?xml version=\"1.0\"?>\r\n<Project/>\r\n")
        << u"není ve správném formátu pro úkoly"_qs;
    QTest::newRow("not XML") << u"notes.kld"_qs << QByteArray("nákup\r\n") << QString();
    QTest::newRow("already in the project")
        << u"a.kld"_qs << QByteArray() << u"je již součástí projektu"_qs;
    QTest::newRow("the project file")
        << u"p.klp"_qs << QByteArray() << u"je souborem aktuálního projektu"_qs;
  }
  void addRefused() {
    QFETCH(QString, chosen);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    TMain m;
    m.NewProject({u"a.kld"_qs});
    // Rows without content choose a file that NewProject has already written, and that file has to
    // stay as it is for the comparison below.
    if (!content.isEmpty())
      WriteAll(m.Path(chosen), content);
    const QByteArray before = ReadAll(m.Path(chosen));
    m.Dialogs.Choose(m.Path(chosen));
    m.ui()->actDBAdd->trigger();
    m.Settle();

    // Memory, project file and event list must all look as if the command had never run. A
    // half-added entry would show up in at least one of them.
    QCOMPARE(m.FileNames(), QStringList{m.Path(u"a.kld"_qs)});
    QCOMPARE(m.ProjectEntriesOnDisk(), QStringList{u"a.kld"_qs});
    QCOMPARE(m.Rows(), QStringList{u"a.kld"_qs});
    QCOMPARE(ReadAll(m.Path(chosen)), before);
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), 1);
    QVERIFY(m.Boxes.Texts().join(u'\n').contains(error));
    QCOMPARE(m.W.LockCount(), 0);
    // The refusal is an ordinary message box; the file error dialog, with its offer to try again,
    // must not appear as well.
    QCOMPARE(m.FileErrors.Shown, 0);
  }

  // --- save and save as -------------------------------------------------------------------------

  // The selected databases are written whether changed or not; a read-only one never.
  void saveWritesTheSelectedDatabases() {
    TMain m;
    m.NewProject({u"a.kld"_qs, u"b.kld"_qs, u"c.kld"_qs});
    // c.kld becomes read-only inside the program only, the file itself stays writable. If it is
    // missing at the end, the command has respected the flag and has not merely failed to write.
    m.W.Files()->GetItem(2)->SetReadOnly(true);
    m.W.Post(true);
    // With the files gone, a file that exists at the end must have been written by the save
    // command.
    for (const QString &name : {u"a.kld"_qs, u"b.kld"_qs, u"c.kld"_qs})
      QVERIFY(QFile::remove(m.Path(name)));
    // One save for row 0 and one for row 2. a.kld comes back although it has no unsaved change,
    // b.kld was never selected, and c.kld was selected but is read-only, so the last two stay
    // missing.
    for (int row : {0, 2}) {
      m.Select({row});
      QVERIFY(m.ui()->actDBSave->isEnabled());
      m.ui()->actDBSave->trigger();
      m.Settle();
    }
    QCOMPARE(DatabaseDescriptionsOnDisk(m.Path(u"a.kld"_qs)), QStringList{u"a.kld"_qs});
    QVERIFY(!QFile::exists(m.Path(u"b.kld"_qs)));
    QVERIFY(!QFile::exists(m.Path(u"c.kld"_qs)));
    QCOMPARE(m.W.LockCount(), 0);
  }

  // A failed explicit write goes to the error report, with the lock count lowered.
  void saveFailureLeavesNoLock() {
    TMain m;
    m.NewProject({u"a.kld"_qs});
    SetWritable(m.Path(u"a.kld"_qs), false);
    m.Select({0});
    // Marked read-only behind the program's back, the file counts as changed: No keeps ours.
    m.Boxes.Answer(Platform::TMsgResult::No);
    // Called directly and not through the action, because the exception has to arrive here and Qt
    // does not support exceptions passing through its signal delivery.
    QVERIFY_THROWS_EXCEPTION(Exception, m.W.actDBSaveExecute());
    QCOMPARE(m.W.LockCount(), 0);
    // An explicit save reports its failure by the exception alone; the file error dialog must stay
    // closed.
    QCOMPARE(m.FileErrors.Shown, 0);
    SetWritable(m.Path(u"a.kld"_qs), true);
  }

  void saveAsNeedsASelectedRow() {
    TMain m;
    m.NewProject({u"a.kld"_qs, u"b.kld"_qs});
    m.Select({});
    QVERIFY(!m.ui()->actDBSaveAs->isEnabled());
    // Triggering a disabled action does nothing, so the slot is called directly to reach its own
    // check. The message has to come before any file dialog is opened.
    m.W.actDBSaveAsExecute();
    QVERIFY(m.Dialogs.Requests.empty());
    QCOMPARE(m.Boxes.Texts(), QStringList{SaveAsNeedsOne});
    QCOMPARE(m.Boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
    QCOMPARE(m.W.LockCount(), 0);
  }

  void saveAs_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("readOnly");
    // The name row 1 must have afterwards. It differs from b.kld only where the command is meant
    // to succeed.
    QTest::addColumn<QString>("nameAfter");
    QTest::newRow("a new name") << u"sub/new.kld"_qs << false << u"sub/new.kld"_qs;
    QTest::newRow("cancelled") << QString() << false << u"b.kld"_qs;
    QTest::newRow("read-only: nothing written, name stays")
        << u"sub/new.kld"_qs << true << u"b.kld"_qs;
    QTest::newRow("another database of the project is refused")
        << u"a.kld"_qs << false << u"b.kld"_qs;
  }
  void saveAs() {
    QFETCH(QString, chosen);
    QFETCH(bool, readOnly);
    QFETCH(QString, nameAfter);
    TMain m;
    m.NewProject({u"a.kld"_qs, u"b.kld"_qs});
    // The folder has to be there, since the new file is written into it and the command is not
    // expected to create it.
    QDir().mkpath(m.Path(u"sub"_qs));
    // Here the database itself is read-only, unlike in create(), where the flag comes from the box
    // in the dialog.
    if (readOnly) {
      m.W.Files()->GetItem(1)->SetReadOnly(true);
      m.W.Post(true);
    }
    const QByteArray beforeA = ReadAll(m.Path(u"a.kld"_qs));
    const QByteArray beforeB = ReadAll(m.Path(u"b.kld"_qs));
    m.Select({1});
    m.Dialogs.Choose(chosen.isEmpty() ? QString() : m.Path(chosen));
    m.ui()->actDBSaveAs->trigger();
    m.Settle();

    const Platform::TFileDialogRequest &r = m.Dialogs.Requests.at(0);
    QCOMPARE(r.Title, u"Uložit databázový soubor jako"_qs);
    // The dialog starts from the present name of the selected database, which also shows that the
    // command works on row 1 and not on the first one.
    QCOMPARE(r.FileName, m.Path(u"b.kld"_qs));
    QVERIFY(r.Kind == Platform::TFileDialogKind::Save);
    QCOMPARE(r.DefaultExt, u"kld"_qs);
    QVERIFY(r.Options.OverwritePrompt && r.Options.CreatePrompt && r.Options.NoReadOnlyReturn);
    QCOMPARE(m.LocksWhileDialogOpen, QList<int>{1});

    QCOMPARE(m.W.Files()->GetItem(1)->FileName(), m.Path(nameAfter));
    // The visible row has to follow the entry: a window that kept the old text would pass the
    // check above and fail here.
    QVERIFY(m.DatabaseRows().at(1).endsWith(m.Path(nameAfter) + u"]"_qs));
    QCOMPARE(ReadAll(m.Path(u"a.kld"_qs)), beforeA);
    // Save as leaves the old file where it is with its content unchanged. Only the entry moves on
    // to the new name.
    QCOMPARE(ReadAll(m.Path(u"b.kld"_qs)), beforeB);
    // After a success the new file holds the event of b.kld. After a refusal no file may appear
    // under the chosen name: the read-only row picks "sub/new.kld", and that must not exist. The
    // cancelled row names no file, and a.kld exists anyway, so both are passed over.
    if (nameAfter != u"b.kld"_qs)
      QCOMPARE(DatabaseDescriptionsOnDisk(m.Path(nameAfter)), QStringList{u"b.kld"_qs});
    else if (!chosen.isEmpty() && chosen != u"a.kld"_qs)
      QVERIFY(!QFile::exists(m.Path(chosen)));
    QCOMPARE(m.W.LockCount(), 0);
  }

  // A name reaching one of the project's own files is refused by both commands whatever way it
  // is spelled: the project file would become an empty database, another database would be
  // written over by the entry that holds its events. Nothing on disk changes.
  void projectsOwnFilesRefused_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("error");
    const QString project =
        u"Soubor (%1) je souborem aktuálního projektu, a proto jej nelze použít."_qs;
    const QString database = u"Databázový soubor (%1) je již součástí projektu."_qs;
    // Two commands with four names each give eight rows. The placeholder in the messages is filled
    // in by the test, once the project folder is known.
    for (bool saveAs : {false, true}) {
      const char *command = saveAs ? "Uložit databázi jako" : "Nová databáze";
      QTest::addRow("%s: the project file", command) << saveAs << u"p.klp"_qs << project;
      QTest::addRow("%s: a link to the project file", command)
          << saveAs << u"link/p.klp"_qs << project;
      QTest::addRow("%s: a hard link to the project file", command)
          << saveAs << u"hard.klp"_qs << project;
      QTest::addRow("%s: a hard link to a database", command)
          << saveAs << u"hard.kld"_qs << database;
    }
  }
  void projectsOwnFilesRefused() {
    QFETCH(bool, saveAs);
    QFETCH(QString, chosen);
    QFETCH(QString, error);
    TMain m;
    m.NewProject({u"a.kld"_qs, u"b.kld"_qs});
    // A symbolic link to the project folder itself, so "link/p.klp" is the project file reached by
    // another path.
    QVERIFY(QFile::link(m.Dir.path(), m.Path(u"link"_qs)));
    // QFile::link makes symbolic links, hence the system call. A hard link is a second name of
    // equal standing, with nothing in its path pointing to the first, so only comparing the files
    // themselves can show that they are one.
    QCOMPARE(::link(QFile::encodeName(m.ProjectFile()).constData(),
                    QFile::encodeName(m.Path(u"hard.klp"_qs)).constData()),
             0);
    QCOMPARE(::link(QFile::encodeName(m.Path(u"a.kld"_qs)).constData(),
                    QFile::encodeName(m.Path(u"hard.kld"_qs)).constData()),
             0);
    const QStringList files{u"p.klp"_qs, u"a.kld"_qs, u"b.kld"_qs};
    QByteArrayList before;
    for (const QString &name : files)
      before << ReadAll(m.Path(name));
    const QStringList namesBefore = m.FileNames();
    // Save as needs a selected row. It takes b.kld, so the link to a.kld leads to another database
    // and not to the one being saved. Create does not depend on the selection.
    m.Select({1});
    m.Dialogs.Choose(m.Path(chosen));
    (saveAs ? m.ui()->actDBSaveAs : m.ui()->actDBCreate)->trigger();
    m.Settle();

    // The message names the path as the user chose it, not the file it leads to. The comparison
    // with a list of one also shows that no second box follows.
    QCOMPARE(m.Boxes.Texts(), QStringList{error.arg(m.Path(chosen))});
    QCOMPARE(m.Boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
    QCOMPARE(m.FileNames(), namesBefore);
    for (int i = 0; i < files.size(); ++i)
      QCOMPARE(ReadAll(m.Path(files[i])), before[i]);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // Saving the project as, starting a new project and creating a database are refused on a name
  // that reaches a database of the open project or its project file however it is spelled;
  // nothing on disk changes, the project keeps its name and the file dialogs their folder.
  void commandsRefuseTheProjectsFilesUnderEveryName_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("error");
    const QString project =
        u"Soubor (%1) je souborem aktuálního projektu, a proto jej nelze použít."_qs;
    const QString database = u"Databázový soubor (%1) je již součástí projektu."_qs;
    // Five ways to write one name: plain, with a leading "./", through a symbolic link, through a
    // hard link, and through a linked folder followed by "..". For a.kld the last is
    // "other/l/../a.kld".
    const QStringList spellings{u"%1"_qs, u"./%1"_qs, u"sym-%1"_qs, u"hard-%1"_qs,
                                u"other/l/../%1"_qs};
    // Three commands with five spellings of a.kld make fifteen rows. The loop after it adds five
    // for the project file, with the create command only.
    for (const char *command : {"Uložit projekt jako", "Nový projekt", "Nová databáze"})
      for (const QString &spelling : spellings)
        QTest::addRow("%s: %s", command, qPrintable(spelling.arg(u"a.kld"_qs)))
            << command << spelling.arg(u"a.kld"_qs) << database;
    for (const QString &spelling : spellings)
      QTest::addRow("Nová databáze: %s", qPrintable(spelling.arg(u"p.klp"_qs)))
          << u"Nová databáze"_qs << spelling.arg(u"p.klp"_qs) << project;
  }
  void commandsRefuseTheProjectsFilesUnderEveryName() {
    QFETCH(QString, command);
    QFETCH(QString, chosen);
    QFETCH(QString, error);
    TMain m;
    m.NewProject({u"a.kld"_qs, u"b.kld"_qs});
    // "other/l" leads into "deep", beside the project; "other" holds decoys of its names.
    QVERIFY(QDir(m.Dir.path()).mkpath(u"deep"_qs));
    QVERIFY(QDir(m.Dir.path()).mkpath(u"other"_qs));
    // The system follows the link before it applies "..": "other/l" is "deep", and one step up
    // from there is the project folder, so "other/l/../a.kld" is the project's a.kld.
    QVERIFY(QFile::link(m.Path(u"deep"_qs), m.Path(u"other/l"_qs)));
    QStringList files{u"p.klp"_qs, u"a.kld"_qs, u"b.kld"_qs};
    for (const QString &name : {u"p.klp"_qs, u"a.kld"_qs}) {
      QVERIFY(QFile::link(m.Path(name), m.Path(u"sym-"_qs + name)));
      QCOMPARE(::link(QFile::encodeName(m.Path(name)).constData(),
                      QFile::encodeName(m.Path(u"hard-"_qs + name)).constData()),
               0);
      // Shortening "other/l/../a.kld" as text gives "other/a.kld", which is this decoy. A check
      // working on the text would take the decoy for a foreign file and let the command through to
      // the real database. The decoys join the list of files that must not change.
      WriteAll(m.Path(u"other/"_qs + name), "decoy");
      files << u"other/"_qs + name;
    }
    QByteArrayList before;
    for (const QString &name : files)
      before << ReadAll(m.Path(name));
    const QStringList namesBefore = m.FileNames();
    // A folder no command would choose by itself, so any move of the dialogs' folder can be
    // noticed.
    m.W.SetDialogsInitialDir(u"/start/"_qs);
    m.Dialogs.Choose(m.Path(chosen));
    if (command == u"Uložit projekt jako"_qs)
      m.ui()->actFileSaveAs->trigger();
    else if (command == u"Nový projekt"_qs)
      m.ui()->actFileNew->trigger();
    else
      m.ui()->actDBCreate->trigger();
    m.Settle();

    QCOMPARE(m.Boxes.Texts(), QStringList{error.arg(m.Path(chosen))});
    QCOMPARE(m.Boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
    for (int i = 0; i < files.size(); ++i)
      QCOMPARE(ReadAll(m.Path(files[i])), before[i]);
    QCOMPARE(m.W.Files()->FileName(), m.ProjectFile());
    QCOMPARE(m.FileNames(), namesBefore);
    // Create is left out because it takes over the folder of the chosen file even when it refuses
    // the file, as create() checks.
    if (command != u"Nová databáze"_qs)
      QCOMPARE(m.W.DialogsInitialDir(), u"/start/"_qs);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // The options file is no file of a project: the commands that name a file refuse it, also
  // through a link, before any question, and it keeps the options.
  void commandsRefuseTheOptionsFile_data() {
    // Four commands, each with the direct path and the path through a link, give eight rows.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("chosen");
    for (const char *command :
         {"Uložit projekt jako", "Nový projekt", "Nová databáze", "Uložit databázi jako"})
      for (const QString &chosen : {u"config/o.xml"_qs, u"sym-o.xml"_qs})
        QTest::addRow("%s: %s", command, qPrintable(chosen))
            << QString::fromUtf8(command) << chosen;
  }
  void commandsRefuseTheOptionsFile() {
    QFETCH(QString, command);
    QFETCH(QString, chosen);
    TMain m;
    m.NewProject({u"a.kld"_qs});
    TAppXMLFileStorage options;
    QVERIFY(QDir(m.Dir.path()).mkpath(u"config"_qs));
    options.SetFileName(m.Path(u"config/o.xml"_qs));
    options.WriteString(u"Test\\Marker"_qs, u"kept"_qs);
    // The marker has to be on disk before the bytes are read for the comparison; they would
    // otherwise not show whether the options survived.
    options.Flush();
    QVERIFY(QFile::link(options.FileName(), m.Path(u"sym-o.xml"_qs)));
    const QByteArray before = ReadAll(options.FileName());
    const QStringList namesBefore = m.FileNames();
    // Needed for save as, whose action is disabled without a selected row. The other commands
    // ignore it.
    m.Select({0});
    m.Dialogs.Choose(m.Path(chosen));
    if (command == u"Uložit projekt jako"_qs)
      m.ui()->actFileSaveAs->trigger();
    else if (command == u"Nový projekt"_qs)
      m.ui()->actFileNew->trigger();
    else if (command == u"Nová databáze"_qs)
      m.ui()->actDBCreate->trigger();
    else
      m.ui()->actDBSaveAs->trigger();
    m.Settle();

    QCOMPARE(
        m.Boxes.Texts(),
        QStringList{u"Soubor (%1) je souborem nastavení programu, a proto jej nelze použít."_qs.arg(
            m.Path(chosen))});
    QCOMPARE(ReadAll(options.FileName()), before);
    QCOMPARE(m.W.Files()->FileName(), m.ProjectFile());
    QCOMPARE(m.FileNames(), namesBefore);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // A name through a link and "..": the database is made where the system puts it, and the
  // project stores the path that reaches that very file, so it opens again.
  void createdThroughALinkAndDotDotReopens() {
    TMain m;
    m.NewProject({u"a.kld"_qs});
    QVERIFY(QDir(m.Dir.path()).mkpath(u"sub/deep"_qs));
    QVERIFY(QDir(m.Dir.path()).mkpath(u"other"_qs));
    // "other/l" leads to "sub/deep", so "other/l/../new.kld" is "sub/new.kld" for the system,
    // while shortening the text would give "other/new.kld". Both folders exist, so a file made in
    // the wrong one would be found by the checks below.
    QVERIFY(QFile::link(m.Path(u"sub/deep"_qs), m.Path(u"other/l"_qs)));
    m.Dialogs.Choose(m.Path(u"other/l/../new.kld"_qs));
    m.ui()->actDBCreate->trigger();
    m.Settle();

    QVERIFY(m.Boxes.Requests.empty());
    QVERIFY(QFile::exists(m.Path(u"sub/new.kld"_qs)));
    QVERIFY(!QFile::exists(m.Path(u"other/new.kld"_qs)));
    // The entry is relative to the project folder and already resolved, with neither the link nor
    // ".." left in it.
    QVERIFY(ReadAll(m.ProjectFile()).contains("<FileName>sub/new.kld</FileName>"));
    // A separate list loaded from the file alone, so nothing the window still has in memory can
    // hide a wrong entry.
    TQvFiles reopened;
    reopened.LoadFromFile(m.ProjectFile());
    QCOMPARE(reopened.Count(), 2);
    QCOMPARE(reopened.GetItem(1)->FileName(), m.Path(u"sub/new.kld"_qs));
  }

  // A database whose file cannot be made is offered for a retry; given up, it leaves the
  // project before the project file names it, and the project opens again.
  void databaseThatCannotBeMadeLeavesTheProject_data() {
    QTest::addColumn<bool>("retry");
    QTest::newRow("Storno") << false;
    QTest::newRow("retried once its folder is there") << true;
  }
  void databaseThatCannotBeMadeLeavesTheProject() {
    QFETCH(bool, retry);
    TMain m;
    m.NewProject({u"a.kld"_qs});
    const QByteArray before = ReadAll(m.ProjectFile());
    // Runs when the file error dialog appears. Unlike the read-only case in create(), which ends
    // with a message box, a writable database gets this dialog and a chance to try again.
    m.FileErrors.Then([&](TfrmFileError *dialog) {
      QCOMPARE(dialog->Operation(), feoSave);
      // The folder must exist before the dialog is accepted, because accepting repeats the write
      // at once.
      if (retry)
        QVERIFY(QDir(m.Dir.path()).mkpath(u"missing"_qs));
      retry ? dialog->accept() : dialog->reject();
    });
    m.Dialogs.Choose(m.Path(u"missing/new.kld"_qs));
    m.ui()->actDBCreate->trigger();
    m.Settle();

    QCOMPARE(m.FileErrors.Shown, 1);
    QCOMPARE(m.W.LockCount(), 0);
    const QStringList expected =
        retry ? QStringList{u"a.kld"_qs, u"new.kld"_qs} : QStringList{u"a.kld"_qs};
    QCOMPARE(m.ProjectEntriesOnDisk(), expected);
    // Not just the same entries but the same bytes: after giving up, the new database must leave
    // no trace in the project file.
    if (!retry)
      QCOMPARE(ReadAll(m.ProjectFile()), before);
    QCOMPARE(QFile::exists(m.Path(u"missing/new.kld"_qs)), retry);
    QVERIFY(!m.W.Files()->AnyChanged());
    TQvFiles reopened;
    reopened.LoadFromFile(m.ProjectFile());
    QCOMPARE(reopened.Count(), expected.size());
    // A later save finds nothing left to fail.
    m.W.Post(false);
    // Still one dialog. An entry left behind would have failed again in the save just made and
    // raised the count to 2.
    QCOMPARE(m.FileErrors.Shown, 1);
  }

  // The save dialog offers the read-only box once the create command has shown it.
  void saveDialogOffersReadOnlyAfterCreate() {
    TMain m;
    m.NewProject({u"a.kld"_qs});
    m.Select({0});
    m.W.actDBSaveAsExecute();
    m.W.actDBCreateExecute();
    m.Refresh();
    // The list was refreshed after the create command, so the row is selected anew before the
    // second save as.
    m.Select({0});
    m.W.actDBSaveAsExecute();
    // Request 1 belongs to the create command, so 0 and 2 are the save dialogs before and after
    // it. Only the second may show the box.
    QCOMPARE(m.Dialogs.Requests.size(), size_t(3));
    QVERIFY(!m.Dialogs.Requests[0].Options.ShowReadOnlyBox);
    QVERIFY(m.Dialogs.Requests[2].Options.ShowReadOnlyBox);
  }

  // --- remove -----------------------------------------------------------------------------------

  void remove_data() {
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("confirm");
    // Matters only where "confirm" is true. The unasked rows script an answer too, but no box
    // comes to use it.
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");
    const QStringList everything{u"a.kld"_qs, u"b.kld"_qs, u"c.kld"_qs};
    QTest::newRow("one, answered No") << false << true << false << everything;
    QTest::newRow("one, answered Yes")
        << false << true << true << QStringList{u"a.kld"_qs, u"c.kld"_qs};
    QTest::newRow("one, unasked") << false << false << true
                                  << QStringList{u"a.kld"_qs, u"c.kld"_qs};
    QTest::newRow("all, answered No") << true << true << false << everything;
    QTest::newRow("all, answered Yes") << true << true << true << QStringList();
    QTest::newRow("all, unasked") << true << false << true << QStringList();
  }
  void remove() {
    QFETCH(bool, all);
    QFETCH(bool, confirm);
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    TMain m;
    m.NewProject({u"a.kld"_qs, u"b.kld"_qs, u"c.kld"_qs});
    m.W.Options().optConfirmDBDelete = confirm;
    QByteArray before;
    for (const QString &name : {u"a.kld"_qs, u"b.kld"_qs, u"c.kld"_qs})
      before += ReadAll(m.Path(name));
    // Selects b.kld. Removing one must take exactly this row and leave a and c, while removing all
    // must not limit itself to the selection.
    m.Select({1});
    m.Boxes.Answer(answer ? Platform::TMsgResult::Yes : Platform::TMsgResult::No);
    (all ? m.ui()->actDBDeleteAll : m.ui()->actDBDelete)->trigger();
    m.Settle();

    QCOMPARE(m.Boxes.Texts(),
             confirm ? QStringList{all ? ConfirmDeleteAll : ConfirmDelete} : QStringList());
    if (confirm)
      QCOMPARE(m.Boxes.Requests[0].Buttons, Platform::TMsgButtons::YesNo);
    QCOMPARE(m.ProjectEntriesOnDisk(), left);
    QCOMPARE(m.Rows(), left);
    QCOMPARE(m.W.Files()->FileName(), m.ProjectFile());
    QByteArray after;
    for (const QString &name : {u"a.kld"_qs, u"b.kld"_qs, u"c.kld"_qs})
      after += ReadAll(m.Path(name));
    // The content of all three files is compared in one piece. Leaving the project must neither
    // delete nor rewrite a database, which is what the question promises the user.
    QCOMPARE(after, before);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // --- ticks ------------------------------------------------------------------------------------

  // Ticks filter the list while the database and category filter is on, and write nothing:
  // the files are write-protected, so a write would show the file error dialog.
  void tickAll_data() {
    QTest::addColumn<QString>("untick");
    QTest::addColumn<QString>("tick");
    QTest::newRow("databases") << u"actDBUnselectAll"_qs << u"actDBSelectAll"_qs;
    QTest::newRow("categories") << u"actCathegoriesUnselectAll"_qs << u"actCathegoriesSelectAll"_qs;
  }
  void tickAll() {
    QFETCH(QString, untick);
    QFETCH(QString, tick);
    TMain m;
    m.NewProject({u"a.kld"_qs, u"b.kld"_qs});
    // Without the active filter the ticks would have no effect on the event list, and both checks
    // below would see the same rows.
    m.ui()->cbFilterLeftActive->setChecked(true);
    for (const QString &name : {u"p.klp"_qs, u"a.kld"_qs, u"b.kld"_qs})
      SetWritable(m.Path(name), false);
    // The action is looked up by its object name, so one body serves the database pair and the
    // category pair. An unknown name gives a null pointer, so the names in the rows must match
    // those in the window.
    auto run = [&m](const QString &name) {
      auto *action = m.W.findChild<QAction *>(name);
      QVERIFY(action->isEnabled());
      action->trigger();
      m.Settle();
    };
    run(untick);
    // With every tick off no event is left, and ticking all brings both back. This holds for
    // categories as well, since the two events are in K0 and K1 and both categories are ticked
    // again.
    QCOMPARE(m.Rows(), QStringList());
    run(tick);
    QCOMPARE(m.Rows(), (QStringList{u"a.kld"_qs, u"b.kld"_qs}));
    QCOMPARE(m.FileErrors.Shown, 0);
    for (const QString &name : {u"p.klp"_qs, u"a.kld"_qs, u"b.kld"_qs})
      SetWritable(m.Path(name), true);
  }

  // --- enabled states ---------------------------------------------------------------------------

  void enabledCommands_data() {
    QTest::addColumn<QStringList>("databases");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("enabled");
    // The lists add up: two commands work without any database, five more need at least one, and
    // three more need a selected row. With one row selected that makes all ten actions the test
    // looks at.
    const QStringList always{u"actDBCreate"_qs, u"actDBAdd"_qs};
    const QStringList anyDatabase{u"actDBDeleteAll"_qs, u"actDBSelectAll"_qs,
                                  u"actDBUnselectAll"_qs, u"actCathegoriesSelectAll"_qs,
                                  u"actCathegoriesUnselectAll"_qs};
    QTest::newRow("no database") << QStringList() << QList<int>() << always;
    QTest::newRow("none selected")
        << QStringList{u"a.kld"_qs, u"b.kld"_qs} << QList<int>() << always + anyDatabase;
    QTest::newRow("one selected") << QStringList{u"a.kld"_qs, u"b.kld"_qs} << QList<int>{1}
                                  << always + anyDatabase +
                                         QStringList{u"actDBSave"_qs, u"actDBSaveAs"_qs,
                                                     u"actDBDelete"_qs};
  }
  void enabledCommands() {
    QFETCH(QStringList, databases);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, enabled);
    TMain m;
    m.NewProject(databases);
    m.Select(selected);
    // Each action must be enabled exactly when it is listed, so one that is wrongly enabled fails
    // just like one wrongly disabled. The comparison goes by object name, which is also shown on
    // failure.
    for (QAction *a : {m.ui()->actDBCreate, m.ui()->actDBAdd, m.ui()->actDBSave,
                       m.ui()->actDBSaveAs, m.ui()->actDBDelete, m.ui()->actDBDeleteAll,
                       m.ui()->actDBSelectAll, m.ui()->actDBUnselectAll,
                       m.ui()->actCathegoriesSelectAll, m.ui()->actCathegoriesUnselectAll})
      QVERIFY2(a->isEnabled() == enabled.contains(a->objectName()), qPrintable(a->objectName()));
  }

  // While a command's dialog is open the timers and the tray menu wait; afterwards the menu
  // opens again.
  void trayMenuWaitsForTheDialog() {
    TMain m;
    m.NewProject({u"a.kld"_qs});
    m.W.actDBAddExecute();
    // Noted by the kit while the add dialog is open; one entry means one dialog.
    QCOMPARE(m.TrayMenuBlockedWhileDialogOpen, QList<bool>{true});
    QVERIFY(!m.W.Tray()->OnContextPopup());
  }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code is included here, after the class it refers to.
QTEST_MAIN(tst_DBCommands)
#include "tst_DBCommands.moc"
