/*
 * Runs RegisterFileType against a temporary folder and checks what registering and unregistering a
 * file type leave on disk: the type's definition, the desktop entry, the icon and the list of
 * defaults. Qt Test calls init before and cleanup after every test function and data row, so a row
 * starts with no files and an empty record of runs. The XDG variables lead the writing into that
 * folder, and a recording function takes the update tools' calls. The last two tests need no
 * files: they hand text straight to EditMimeApps and DesktopExecLine and compare the result.
 */
#include "AppIcon.h"
#include "DesktopEntry.h"
#include "Errors.h"
#include "FileTypeRegistration.h"
#include "TestFiles.h"
#include "XdgFolders.h"
#include "u_FileRoutines.h"
#include "u_QvFileLib.h"

#include <QtTest>

class tst_FileRoutines : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> FDir;
  // One string per run: the tool, a blank, then its arguments joined by blanks. The text before
  // the first blank is therefore the tool's name.
  QStringList FToolRuns;

  // The helpers build the expected paths from the temporary folder itself, not through
  // QStandardPaths, so a file written to the wrong place is noticed.
  QString Data(const QString &path) const { return FDir->filePath(u"data/"_qs + path); }
  QString Config(const QString &path) const { return FDir->filePath(u"config/"_qs + path); }
  QString Package() const { return Data(u"mime/packages/ostrix-project.xml"_qs); }
  QString Entry() const { return Data(u"applications/ostrix-project.desktop"_qs); }
  QString MimeApps() const { return Config(u"mimeapps.list"_qs); }

private slots:
  // Replacing the pointer deletes the previous temporary folder with its contents. The data and
  // config folders are named here but not created: badExtensionWritesNothing relies on their
  // absence, and unwritableFolderRaises puts a file where one would be.
  void init() {
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", FDir->filePath(u"data"_qs).toUtf8());
    qputenv("XDG_CONFIG_HOME", FDir->filePath(u"config"_qs).toUtf8());
    FToolRuns.clear();
    // The function captures this and outlives the call, so cleanup has to take it out again.
    Platform::SetUpdateToolRunner([this](const QString &tool, const QStringList &arguments) {
      FToolRuns << tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    });
  }
  void cleanup() { Platform::SetUpdateToolRunner({}); }

  void registerWritesTypeEntryAndDefault() {
    RegisterFileType(u"klp"_qs, true);

    const QByteArray package = ReadAll(Package());
    QVERIFY(package.contains(R"(<mime-type type="application/x-ostrix-project">)"));
    QVERIFY(package.contains(R"(<glob pattern="*.klp"/>)"));
    QVERIFY(package.contains("<comment>Quorvan Kolibrant - Projekt</comment>"));
    const QByteArray entry = ReadAll(Entry());
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    // Here DesktopExecLine gets the program alone and the field code is appended by hand. The line
    // breaks at both ends make sure that the whole line matches, not just a part of it.
    QVERIFY(entry.contains("\nExec=" + Platform::DesktopExecLine(AppExeName()).toUtf8() + " %f\n"));
    QVERIFY(entry.contains("\nMimeType=application/x-ostrix-project;\n"));
    // No list existed before, so the whole file can be compared: one group and one line, its value
    // closed by a semicolon.
    QCOMPARE(ReadAll(MimeApps()),
             QByteArray("[Default Applications]\n"
                        "application/x-ostrix-project=ostrix-project.desktop;\n"));
    // The order counts too: the type database comes first, then the entries. The first tool gets
    // the mime folder, not the packages folder below it that holds the definition.
    QCOMPARE(FToolRuns, QStringList({u"update-mime-database "_qs + Data(u"mime"_qs),
                                     u"update-desktop-database "_qs + Data(u"applications"_qs)}));
  }

  // File managers show project files with the program's icon: it is installed into the user's
  // icon theme, and both the entry and the type name it.
  void registerInstallsAndNamesTheIcon() {
    RegisterFileType(u"klp"_qs, true);
    const QByteArray icon = ReadAll(Data(u"icons/hicolor/scalable/apps/ostrix.svg"_qs));
    // Two empty arrays would compare equal, so the tag is looked for before the installed file is
    // compared with the built-in picture.
    QVERIFY(icon.contains("<svg"));
    QCOMPARE(icon, Platform::ApplicationIconSvg());
    QVERIFY(ReadAll(Entry()).contains("\nIcon=ostrix\n"));
    QVERIFY(ReadAll(Package()).contains(R"(<icon name="ostrix"/>)"));
  }

  void registerTwiceGivesTheSameFiles() {
    // Starting with another application's default shows that a second run neither doubles our line
    // nor disturbs one that was there before.
    WriteAll(MimeApps(), "[Default Applications]\ntext/plain=editor.desktop;\n");
    RegisterFileType(u"klp"_qs, true);
    const QByteArray package = ReadAll(Package()), entry = ReadAll(Entry()),
                     mimeApps = ReadAll(MimeApps());
    RegisterFileType(u"klp"_qs, true);
    QCOMPARE(ReadAll(Package()), package);
    QCOMPARE(ReadAll(Entry()), entry);
    QCOMPARE(ReadAll(MimeApps()), mimeApps);
  }

  // The desktop's caches are rebuilt only for a folder whose file of ours changed: a check at
  // every start that finds everything in place runs no tool at all.
  void updateToolsRunOnlyForWhatChanged_data() {
    // The columns are the flag of the first call, the file altered between the calls, the flag of
    // the second call, and the tools that second call alone may run.
    QTest::addColumn<bool>("first");
    QTest::addColumn<QString>("touched");
    QTest::addColumn<bool>("second");
    QTest::addColumn<QStringList>("tools");
    const QString mime = u"update-mime-database"_qs, desktop = u"update-desktop-database"_qs;
    QTest::newRow("registered again") << true << QString() << true << QStringList();
    // The list of defaults lies in the config folder, which neither tool is run for, so repairing
    // it must not start one.
    QTest::newRow("registered again, its default taken away")
        << true << u"mimeapps"_qs << true << QStringList();
    QTest::newRow("registered again, the type's definition gone")
        << true << u"package"_qs << true << QStringList{mime};
    QTest::newRow("registered again, the entry changed")
        << true << u"entry"_qs << true << QStringList{desktop};
    // Both files change here: the definition loses its icon line and the entry is deleted. In the
    // next row the first call has already left things that way, so the second finds nothing to do.
    QTest::newRow("unregistered") << true << QString() << false << QStringList{mime, desktop};
    QTest::newRow("unregistered again") << false << QString() << false << QStringList();
  }
  void updateToolsRunOnlyForWhatChanged() {
    QFETCH(bool, first);
    QFETCH(QString, touched);
    QFETCH(bool, second);
    RegisterFileType(u"klp"_qs, first);
    // An empty name matches no branch and leaves the files alone. The entry is altered in one
    // value, so it still exists and only its content can give the change away.
    if (touched == u"mimeapps")
      WriteAll(MimeApps(), "[Default Applications]\n");
    else if (touched == u"package")
      QVERIFY(QFile::remove(Package()));
    else if (touched == u"entry")
      WriteAll(Entry(), ReadAll(Entry()).replace("NoDisplay=true", "NoDisplay=false"));
    // Drops the runs of the first call, so that only those of the second are compared.
    FToolRuns.clear();
    RegisterFileType(u"klp"_qs, second);
    QStringList tools;
    for (const QString &run : std::as_const(FToolRuns))
      tools << run.section(QLatin1Char(' '), 0, 0);
    QTEST(tools, "tools");
  }

  // A folder the environment names by a relative path is none: the files go to the user's
  // default folders, never below the folder the program was started in.
  void relativeXdgFoldersAreIgnored() {
    const QString home = FDir->filePath(u"home"_qs), started = FDir->filePath(u"started"_qs);
    QVERIFY(QDir().mkpath(started));
    // The current folder and HOME belong to the whole process, and a failing comparison returns at
    // once. They are therefore saved here and put back before the results are compared. The two
    // XDG home variables need no restoring, as init sets them anew.
    const QString before = QDir::currentPath();
    const QByteArray savedHome = qgetenv("HOME");
    QVERIFY(QDir::setCurrent(started));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", "data");
    qputenv("XDG_CONFIG_HOME", "./config");
    qputenv("XDG_DATA_DIRS", "share:/usr/share");
    // Has to come after the variables are set and before anything asks for the folders. Of the
    // mixed list above only the absolute part, /usr/share, may remain.
    Platform::IgnoreRelativeXdgFolders();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    RegisterFileType(u"klp"_qs, true);
    QDir::setCurrent(before);
    qputenv("HOME", savedHome);
    qunsetenv("XDG_DATA_DIRS");
    QCOMPARE(data, home + u"/.local/share"_qs);
    QCOMPARE(dataDirs, u"/usr/share"_qs);
    QVERIFY(QFileInfo::exists(home + u"/.local/share/mime/packages/ostrix-project.xml"_qs));
    QVERIFY(QFileInfo::exists(home + u"/.config/mimeapps.list"_qs));
    QCOMPARE(QDir(started).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // A list of defaults holds a few kilobytes and is read at every start. One far larger, a sparse
  // terabyte among them, is left as it is, with little memory, while the type and its entry are
  // still written; a list right at the bound is still edited.
  void oversizedMimeAppsIsLeftAlone_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("doRegister");
    QTest::addColumn<bool>("edited");
    // The cast comes before the shift because an int is too narrow to be shifted by 40.
    const qint64 terabyte = qint64(1) << 40;
    QTest::newRow("4 MiB") << qint64(4 << 20) << true << true;
    QTest::newRow("one byte more") << qint64((4 << 20) + 1) << true << false;
    QTest::newRow("a terabyte") << terabyte << true << false;
    QTest::newRow("a terabyte, unregistering") << terabyte << false << false;
  }
  void oversizedMimeAppsIsLeftAlone() {
    QFETCH(qint64, size);
    QFETCH(bool, doRegister);
    // The head is 24 bytes long, so for 4194304 bytes the filler is 4194279 blanks and one line
    // break, which gives exactly the size asked for. For the terabyte only the head is built in
    // memory.
    const QByteArray head = "[Default Applications]\n#";
    // A comment fills the list up to its size, and zeros a terabyte beyond its start.
    const QByteArray content =
        size < (qint64(1) << 30) ? head + QByteArray(size - head.size() - 1, ' ') + '\n' : head;
    if (!WriteSparse(MimeApps(), content, size))
      QSKIP("The file system takes no file this large");
    // Read after the content was built, so the test's own buffer is already counted and the
    // difference shows what the call itself adds.
    const qint64 peak = PeakResidentBytes();
    RegisterFileType(u"klp"_qs, doRegister);
    QCOMPARE_LT(PeakResidentBytes() - peak, qint64(64) << 20);
    QVERIFY(QFileInfo::exists(Package()));
    QCOMPARE(QFileInfo::exists(Entry()), doRegister);
    // Registering adds a line to a list it edits, so growth is the sign of an edit. A list left
    // alone keeps its size.
    QTEST(QFileInfo(MimeApps()).size() > size, "edited");
  }

  // Removing takes away the program's entry and its place in the lists; the type stays
  // defined and every other application's line stays as the user had it.
  void unregisterRemovesOnlyOurEntries() {
    WriteAll(MimeApps(), "# mine\n[Added Associations]\n"
                         "application/x-ostrix-project=viewer.desktop;ostrix-project.desktop;\n"
                         "text/plain=editor.desktop;\n");
    RegisterFileType(u"klp"_qs, true);
    WriteAll(Data(u"applications/other.desktop"_qs), "[Desktop Entry]\n");

    RegisterFileType(u"klp"_qs, false);

    QVERIFY(QFileInfo::exists(Package()));
    QVERIFY(!QFileInfo::exists(Entry()));
    QVERIFY(QFileInfo::exists(Data(u"applications/other.desktop"_qs)));
    // Our name is cut out of the shared line and viewer.desktop stays. The group that registering
    // added remains as an empty heading, with the blank line before it.
    QCOMPARE(ReadAll(MimeApps()), QByteArray("# mine\n[Added Associations]\n"
                                             "application/x-ostrix-project=viewer.desktop;\n"
                                             "text/plain=editor.desktop;\n"
                                             "\n[Default Applications]\n"));
    // Two runs come from registering and two from unregistering, which changes the definition and
    // deletes the entry.
    QCOMPARE(FToolRuns.size(), 4);
  }

  // Turned off, project files lose the program's icon: the type no longer names it, and the
  // installed picture goes unless something else in the user's folders still shows it.
  void unregisterTakesTheIconAway_data() {
    QTest::addColumn<QString>("otherUser");
    QTest::addColumn<bool>("iconKept");
    QTest::newRow("nothing else") << QString() << false;
    QTest::newRow("another registered type") << u"type"_qs << true;
    QTest::newRow("the program's menu entry") << u"menu"_qs << true;
    // An entry that is not searched might name the icon, so it counts as a user of it and the
    // picture stays.
    QTest::newRow("an entry too large to look through") << u"huge"_qs << true;
  }
  void unregisterTakesTheIconAway() {
    QFETCH(QString, otherUser);
    QFETCH(bool, iconKept);
    const QString icon = Data(u"icons/hicolor/scalable/apps/ostrix.svg"_qs);
    RegisterFileType(u"klp"_qs, true);
    // The second type's files name the same icon. The menu entry has blanks around its equals
    // sign, and must be recognised all the same.
    if (otherUser == u"type")
      RegisterFileType(u"kld"_qs, true);
    else if (otherUser == u"menu")
      WriteAll(Data(u"applications/ostrix.desktop"_qs), "[Desktop Entry]\nIcon = ostrix\n");
    else if (otherUser == u"huge" && !WriteSparse(Data(u"applications/huge.desktop"_qs),
                                                  "[Desktop Entry]\n", qint64(1) << 40))
      QSKIP("The file system takes no file this large");
    // Present in every row: its icon name merely begins like ours. With nothing else there the
    // picture must still go, so names have to be compared whole.
    WriteAll(Data(u"applications/viewer.desktop"_qs), "[Desktop Entry]\nIcon=ostrix-viewer\n");

    RegisterFileType(u"klp"_qs, false);

    const QByteArray package = ReadAll(Package());
    QVERIFY(package.contains(R"(<glob pattern="*.klp"/>)"));
    QVERIFY(!package.contains("icon"));
    QCOMPARE(QFileInfo::exists(icon), iconKept);
  }

  // With nothing to take out, no list of defaults is created, but the type is still defined.
  void unregisterNeverRegisteredDefinesTheTypeOnly() {
    RegisterFileType(u"klp"_qs, false);
    QVERIFY(QFileInfo::exists(Package()));
    QVERIFY(!QFileInfo::exists(Entry()));
    QVERIFY(!QFileInfo::exists(MimeApps()));
  }

  // The extension becomes part of file names: nothing may lead out of the folders.
  void badExtensionWritesNothing_data() {
    QTest::addColumn<QString>("ext");
    QTest::newRow("empty") << QString();
    QTest::newRow("path") << u"../klp"_qs;
    QTest::newRow("blank") << u"k lp"_qs;
    // The extension is given without its dot; a leading one is refused, not stripped.
    QTest::newRow("dot") << u".klp"_qs;
  }
  void badExtensionWritesNothing() {
    QFETCH(QString, ext);
    QVERIFY_THROWS_EXCEPTION(EConvertError, RegisterFileType(ext, true));
    // Not even the folders may exist, which shows that the extension is checked before anything is
    // created.
    QVERIFY(!QFileInfo::exists(FDir->filePath(u"data"_qs)));
    QVERIFY(!QFileInfo::exists(FDir->filePath(u"config"_qs)));
    QVERIFY(FToolRuns.isEmpty());
  }

  // A plain file in the folder's place makes creating it fail whatever rights the user running the
  // tests has, which permission bits would not do for root.
  void unwritableFolderRaises() {
    WriteAll(FDir->filePath(u"data"_qs), "a file where the folder should be");
    QVERIFY_THROWS_EXCEPTION(EFCreateError, RegisterFileType(u"klp"_qs, true));
    QVERIFY(FToolRuns.isEmpty());
  }

  void editMimeApps_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("doRegister");
    QTest::addColumn<QString>("after");
    const QString ours = u"application/x-ostrix-project=ostrix-project.desktop;"_qs;
    QTest::newRow("register into empty")
        << QString() << true << u"[Default Applications]\n"_qs + ours + u"\n"_qs;
    // Our line goes to the end of its own group, before the blank line that separates the next
    // one.
    QTest::newRow("register beside others")
        << u"[Default Applications]\ntext/plain=a.desktop;\n\n[Added Associations]\nx/y=b;\n"_qs
        << true
        << u"[Default Applications]\ntext/plain=a.desktop;\n"_qs + ours +
               u"\n\n[Added Associations]\nx/y=b;\n"_qs;
    QTest::newRow("register replaces another default of our type")
        << u"[Default Applications]\napplication/x-ostrix-project=old.desktop;\n"_qs << true
        << u"[Default Applications]\n"_qs + ours + u"\n"_qs;
    // The missing line break is supplied between the groups, but the result again ends without
    // one.
    QTest::newRow("register without final line break")
        << u"[Added Associations]\nx/y=b;"_qs << true
        << u"[Added Associations]\nx/y=b;\n\n[Default Applications]\n"_qs + ours;
    QTest::newRow("unregister keeps other applications")
        << u"[Default Applications]\napplication/x-ostrix-project=a.desktop;ostrix-project.desktop;\n"_qs
        << false << u"[Default Applications]\napplication/x-ostrix-project=a.desktop;\n"_qs;
    // This group lists what the user has ruled out, so our name in it is not a registration to
    // undo.
    QTest::newRow("unregister leaves removed associations alone")
        << u"[Removed Associations]\napplication/x-ostrix-project=ostrix-project.desktop;\n"_qs
        << false
        << u"[Removed Associations]\napplication/x-ostrix-project=ostrix-project.desktop;\n"_qs;
    // The type's name only begins like ours, so the key must match as a whole.
    QTest::newRow("unregister of a similar type")
        << u"[Default Applications]\n"
           u"application/x-ostrix-projects=ostrix-project.desktop;\n"_qs
        << false
        << u"[Default Applications]\n"
           u"application/x-ostrix-projects=ostrix-project.desktop;\n"_qs;
  }
  void editMimeApps() {
    QFETCH(QString, before);
    QFETCH(bool, doRegister);
    QFETCH(QString, after);
    QCOMPARE(Platform::EditMimeApps(before, u"application/x-ostrix-project"_qs,
                                    u"ostrix-project.desktop"_qs, doRegister),
             after);
  }

  // The program path is one quoted argument whatever it holds, and a percent sign in it is never
  // read as a field code.
  void execLine_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << u"/opt/ostrix"_qs << uR"("/opt/ostrix" %f)"_qs;
    QTest::newRow("blanks") << u"/opt/my apps/ostrix"_qs << uR"("/opt/my apps/ostrix" %f)"_qs;
    // Two layers of escaping apply: quoting turns a dollar sign into \$, then the entry's own
    // string rules double the backslash, giving \\$. Backquotes and double quotes go the same way.
    QTest::newRow("shell characters")
        << uR"(/o/$HOME`x`"q")"_qs << uR"("/o/\\$HOME\\`x\\`\\"q\\"" %f)"_qs;
    // The percent sign is doubled. The single backslash becomes two by quoting and four by the
    // string rules.
    QTest::newRow("percent and backslash") << uR"(/o/100%\x)"_qs << uR"("/o/100%%\\\\x" %f)"_qs;
    // Only the field codes given stay single: one inside the path is the folder's own name.
    QTest::newRow("field code in a folder name")
        << u"/home/u/%f %u/ostrix"_qs << uR"("/home/u/%%f %%u/ostrix" %f)"_qs;
    // Inside double quotes a single quote has no special meaning and stays as it is.
    QTest::newRow("single quote") << u"/o/it\'s/ostrix"_qs << u"\"/o/it\'s/ostrix\" %f"_qs;
  }
  void execLine() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    // The field code is passed apart from the program, so it ends up outside the quotes with its
    // percent sign single.
    QCOMPARE(Platform::DesktopExecLine(program, {u"%f"_qs}), exec);
  }
};

// The class is defined in a source file, not a header, so the moc output has to be included below
// it.
QTEST_MAIN(tst_FileRoutines)
#include "tst_FileRoutines.moc"
