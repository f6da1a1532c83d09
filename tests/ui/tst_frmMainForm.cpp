/*
 * Builds the main window from its compiled form once and checks, without ever showing it, that the
 * objects in it have the expected texts, shortcuts, states and order. Most checks are table
 * driven: a slot ending in _data fills a table, and Qt Test then runs the slot of the same name
 * once for each row. A row's tag is the object name of the action, menu, tool bar or control it
 * describes. The remaining slots check single facts through the form's member pointers. All slots
 * share the one window and only read from it, so none depends on what another did before.
 */
#include "FormTestKit.h"
#include "ui_frmMain.h"

#include <QtTest>
#include <memory>

// The main window's form: every action, control and menu the window's code relies on, with its
// caption, hints and shortcut.
class tst_frmMainForm : public QObject {
  Q_OBJECT

  std::unique_ptr<QMainWindow> FWindow;
  // Holds plain pointers into the object tree that setupUi builds under FWindow. The window owns
  // those objects, so the pointers are valid only after initTestCase and only as long as FWindow
  // lives.
  Ui::frmMain FUi;

  // A menu's or tool bar's entries: action names, "-" for a separator, a submenu by its name.
  static QStringList Entries(const QWidget *owner) {
    // The order is that of actions(), which is the order the user sees. Separators are kept one by
    // one, so two in a row give two "-" entries, as pmSysTray expects.
    QStringList entries;
    for (const QAction *action : owner->actions()) {
      // Separators are actions too, so they are sorted out first and stand as "-" whatever object
      // name they carry.
      if (action->isSeparator())
        entries << u"-"_qs;
      else if (action->menu())
        entries << action->menu()->objectName();
      else
        entries << action->objectName();
    }
    // For pmDB the list holds "pmDBProject" between two "-" entries: the submenu counts as one
    // entry and its own contents are not expanded. They have their own row in menus_data.
    return entries;
  }

private slots:
  // Qt Test calls this slot once, before the first test function. The window cannot be built
  // earlier than the application object, because Qt widgets need a running QApplication;
  // QTEST_MAIN creates that before it runs the slots.
  void initTestCase() {
    FWindow = std::make_unique<QMainWindow>();
    FUi.setupUi(FWindow.get());
  }

  // One row per action. The values streamed into a row must follow the column order below and have
  // exactly the column types, because Qt Test checks them at run time and not while compiling. An
  // empty QString() means no text or no shortcut, and -1 in the last column means that the action
  // has no imageIndex.
  void actions_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("imageIndex");
    QTest::newRow("actFileNew") << u"Nový projekt..."_qs << u"Nový projekt"_qs
                                << u"Založí nový projekt (stávající uzavře)"_qs << QString()
                                << false << false << 6;
    QTest::newRow("actFileOpen") << u"Otevřít projekt..."_qs << u"Otevřít projekt"_qs
                                 << u"Otevře existující projekt (stávající uzavře)"_qs << QString()
                                 << false << false << 7;
    // Ctrl+S belongs to saving the project. Saving a database, actDBSave, has the same image index
    // 4 but no shortcut. Two enabled actions with one key in the same window would make the key
    // ambiguous to Qt, and neither would be triggered.
    QTest::newRow("actFileSave") << u"Uložit projekt"_qs << u"Uloží projekt"_qs
                                 << u"Vynutí uložení všech souborů"_qs << u"Ctrl+S"_qs << false
                                 << false << 4;
    QTest::newRow("actFileSaveAs")
        << u"Uložit projekt jako..."_qs << u"Uložit projekt jako"_qs
        << u"Uloží projekt pod novým názvem"_qs << QString() << false << false << -1;
    QTest::newRow("actFileImportExport") << u"Import / Export..."_qs << u"Import / Export"_qs
                                         << u"Databázi importuje z / exportuje do jiných formátů"_qs
                                         << QString() << false << false << -1;
    QTest::newRow("actFileRefresh")
        << u"Aktualizovat zobrazení"_qs << u"Aktualizovat zobrazení"_qs
        << u"Způsobí aktualizaci zobrazených hodnot dle aktuálního času"_qs << u"F5"_qs << false
        << false << -1;
    // The one row with a null tool tip, which makes actions() expect the caption in its place.
    // This action also stands in none of the menu and tool bar rows further down.
    QTest::newRow("actFileReload")
        << u"Přenačíst"_qs << QString() << QString() << u"Ctrl+R"_qs << false << false << -1;
    QTest::newRow("actFileExit") << u"Konec"_qs << u"Konec"_qs << u"Ukončí běh aplikace"_qs
                                 << QString() << false << false << -1;
    QTest::newRow("actViewDB")
        << u"Zobrazit kartu Databáze"_qs << u"Zobrazit kartu Databáze"_qs
        << u"Zobrazí nebo skryje kartu Databáze (v levé části hlavního okna)"_qs << QString()
        << true << false << -1;
    QTest::newRow("actViewCathegory")
        << u"Zobrazit kartu Kategorie"_qs << u"Zobrazit kartu Kategorie"_qs
        << u"Zobrazí nebo skryje kartu Kategorie (v levé části hlavního okna)"_qs << QString()
        << true << false << -1;
    // The only action expected to start checked. The other three checkable ones, actViewDB,
    // actViewCathegory and actViewFieldDetails, start unchecked, so a change of the form's initial
    // state shows up here.
    QTest::newRow("actViewFilterPanel")
        << u"Zobrazit panel s filtry"_qs << u"Zobrazit panel s filtry"_qs
        << u"Zobrazí nebo skryje panel s filtry (nad seznamem událostí)"_qs << QString() << true
        << true << -1;
    // The status tip holds a CR LF pair in mid-sentence. The actions() slot removes the CR before
    // comparing, so "pod \r\nseznamem" is matched as "pod \nseznamem"; the LF itself must be in
    // the form.
    QTest::newRow("actViewFieldDetails")
        << u"Zobrazit panel Vybraná událost"_qs << u"Zobrazit panel Vybraná událost"_qs
        << u"Zobrazí nebo skryje panel Vybraná událost (pod \r\nseznamem událostí)"_qs << QString()
        << true << false << -1;
    QTest::newRow("actViewShowMainWindow")
        << u"Zobrazit hlavní okno programu"_qs << u"Zobrazit hlavní okno"_qs
        << u"Zobrazí hlavní okno programu"_qs << QString() << false << false << -1;
    QTest::newRow("actViewHideMainWindow")
        << u"Skrýt hlavní okno programu"_qs << u"Skrýt hlavní okno"_qs
        << u"Skryje hlavní okno programu (opětovně jej zobrazíte příslušnou volbou v kontextovém menu ikonky vedle hodin)"_qs
        << QString() << false << false << -1;
    // An image index is not unique to one action. Number 6 is also expected for actFileNew and
    // actFieldAdd, 8 for both actDBDelete and actFieldDelete, and 13 and 14 for the select and
    // unselect actions of both lists, so a renumbering affects several rows.
    QTest::newRow("actDBCreate") << u"Vytvořit databázi..."_qs << u"Vytvořit novou databázi"_qs
                                 << u"Založí nový databázový soubor a přidá ho do projektu"_qs
                                 << QString() << false << false << 6;
    QTest::newRow("actDBAdd") << u"Přidat databázi..."_qs << u"Přidat existující databázi"_qs
                              << u"Přidá existující databázoví soubor do projektu"_qs << QString()
                              << false << false << 9;
    QTest::newRow("actDBSave") << u"Uložit databázi"_qs << u"Uložit databáze"_qs
                               << u"Vynutí uložení vybraných databázových souborů"_qs << QString()
                               << false << false << 4;
    QTest::newRow("actDBSaveAs")
        << u"Uložit databázi jako..."_qs << u"Uložit databázi jako"_qs
        << u"Uloží vybraný databázový soubor pod novým názvem (vyžaduje právě jeden vybraný soubor)"_qs
        << QString() << false << false << -1;
    QTest::newRow("actDBDelete")
        << u"Odebrat databázi"_qs << u"Odebrat databázi"_qs
        << u"Odstraní vybrané databázové soubory z projektu (nemaže z disku)"_qs << QString()
        << false << false << 8;
    QTest::newRow("actDBDeleteAll")
        << u"Odebrat všechny databáze"_qs << u"Odebrat všechny databáze"_qs
        << u"Odstraní všechny databázové soubory z projektu (nemaže z disku)"_qs << QString()
        << false << false << -1;
    QTest::newRow("actDBSelectAll")
        << u"Označit všechny databáze"_qs << u"Označit vše"_qs
        << u"Zaškrtne všechny databázové soubory"_qs << QString() << false << false << 13;
    QTest::newRow("actDBUnselectAll")
        << u"Odznačit všechny databáze"_qs << u"Odznačit vše"_qs
        << u"Zruší zaškrtnutí všech databázových souborů"_qs << QString() << false << false << 14;
    QTest::newRow("actCathegoriesSelectAll")
        << u"Označit vše"_qs << u"Označit vše"_qs << u"Zaškrtne všechny kategorie"_qs << QString()
        << false << false << 13;
    QTest::newRow("actCathegoriesUnselectAll")
        << u"Odznačit vše"_qs << u"Odznačit vše"_qs << u"Zruší zaškrtnutí všech kategorií"_qs
        << QString() << false << false << 14;
    // Ctrl+N creates an event, not a project: the row for actFileNew expects no shortcut. The
    // seven keys in this table, Ctrl+S, F5, Ctrl+R, Ctrl+N, Ctrl+E, Ctrl+D and Ctrl+H, are all
    // different and have to stay so.
    QTest::newRow("actFieldAdd") << u"Nová událost..."_qs << u"Nová událost"_qs
                                 << u"Zobrazí dialog pro přidání nové události"_qs << u"Ctrl+N"_qs
                                 << false << false << 6;
    QTest::newRow("actFieldEdit") << u"Editovat událost..."_qs << u"Editace události"_qs
                                  << u"Zobrazí dialog pro editaci vybrané události"_qs
                                  << u"Ctrl+E"_qs << false << false << 12;
    QTest::newRow("actFieldDuplicate")
        << u"Duplikovat událost..."_qs << u"Duplikace události"_qs
        << u"Zobrazí dialog pro přidání nové události s přednastavenými hodnotami dle vybrané události"_qs
        << u"Ctrl+D"_qs << false << false << 11;
    QTest::newRow("actFieldDelete")
        << u"Smazat událost..."_qs << u"Smazat událost"_qs << u"Odstraní vybranou událost"_qs
        << QString() << false << false << 8;
    QTest::newRow("actFieldDone")
        << u"Zpracovat jako hotovou..."_qs << u"Zpracovat událost jako hotovou"_qs
        << u"Jedná-li se o jednorázovou událost, odstraní ji z databáze, u opakovaných událostí posune datum události dle periody"_qs
        << u"Ctrl+H"_qs << false << false << 3;
    QTest::newRow("actToolsOptions")
        << u"Nastavení..."_qs << u"Nastavení programu"_qs << u"Zobrazí nastavení programu"_qs
        << QString() << false << false << -1;
    // The four tbEdit actions are found on ToolBar1 only; the row for mnuEdit lists no action at
    // all. They expect no shortcut, and Qt's text controls handle the usual editing keys by
    // themselves.
    QTest::newRow("tbEditUndo") << u"Zpět"_qs << u"Zpět"_qs
                                << u"Vrátí poslední akci (pouze text)"_qs << QString() << false
                                << false << 2;
    QTest::newRow("tbEditCut") << u"Vyjmout"_qs << u"Vyjmout"_qs
                               << u"Vyjme výběr a umístí ho do schránky"_qs << QString() << false
                               << false << 5;
    QTest::newRow("tbEditCopy") << u"Kopírovat"_qs << u"Kopírovat"_qs
                                << u"Zkopíruje výběr do schránky"_qs << QString() << false << false
                                << 0;
    QTest::newRow("tbEditPaste") << u"Vložit"_qs << u"Vložit"_qs
                                 << u"Výběr nahradí obsahem schránky"_qs << QString() << false
                                 << false << 1;
  }
  void actions() {
    // QFETCH declares a local variable and fills it from the column of the same name, so renaming
    // a column in actions_data means renaming it here too.
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(QString, statusTip);
    QFETCH(QString, shortcut);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(int, imageIndex);
    // The lookup is given only the window, as the name to look for comes from the current row. A
    // misspelt tag therefore shows up as an object that is not found.
    const QAction *action = RowObject<QAction>(FWindow.get());
    // QVERIFY leaves the function when it fails, which keeps the lines below from using a null
    // pointer. The run then goes on with the next row.
    QVERIFY(action);
    // Captions are compared in full, with the trailing "..." where there is one. This matters for
    // the tool tip below: Qt drops "..." and the & mark when it derives a tip from the caption, so
    // the fallback only suits a caption without them, such as that of actFileReload.
    QCOMPARE(action->text(), caption);
    // Without a hint of its own an action shows its caption as tool tip.
    QCOMPARE(action->toolTip(), toolTip.isNull() ? caption : toolTip);
    // The form compiler keeps a line break inside a text as LF alone.
    QCOMPARE(action->statusTip(), statusTip.remove(u'\r'));
    // A null string gives an empty key sequence, which equals that of an action without a
    // shortcut, so rows without a key need no case of their own.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    // imageIndex is read by name as a property and is an invalid QVariant where the form sets
    // none. Calling toInt() on that would give 0, which is the real index of tbEditCopy, so a
    // missing property is mapped to -1 first.
    const QVariant image = action->property("imageIndex");
    QCOMPARE(image.isValid() ? image.toInt() : -1, imageIndex);
  }

  // One row per menu, both those on the menu bar and the pop-up ones. The entries are compared as
  // a whole list, so adding, removing or moving an action or a separator in the form needs the
  // same change in the row.
  void menus_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("mnuFile") << u"&Soubor"_qs << QStringList{"actFileNew",  "actFileOpen",
                                                             "actFileSave", "actFileSaveAs",
                                                             "-",           "actFileImportExport",
                                                             "-",           "actFileRefresh",
                                                             "-",           "actFileExit"};
    // The form itself supplies just one separator here, and three for mnuHelp. These rows describe
    // the menu as setupUi leaves it.
    QTest::newRow("mnuEdit") << u"Úpr&avy"_qs << QStringList{"-"};
    QTest::newRow("mnuView") << u"&Zobrazit"_qs << QStringList{"actViewDB",
                                                               "actViewCathegory",
                                                               "-",
                                                               "actViewFilterPanel",
                                                               "actViewFieldDetails",
                                                               "-",
                                                               "actViewHideMainWindow"};
    QTest::newRow("mnuDB") << u"&Databáze"_qs << QStringList{"actDBCreate", "actDBAdd",      "-",
                                                             "actDBSave",   "actDBSaveAs",   "-",
                                                             "actDBDelete", "actDBDeleteAll"};
    QTest::newRow("mnuField") << u"Udá&lost"_qs << QStringList{"actFieldAdd",   "-",
                                                               "actFieldDone",  "-",
                                                               "actFieldEdit",  "actFieldDuplicate",
                                                               "actFieldDelete"};
    QTest::newRow("mnuTools") << u"&Nástroje"_qs << QStringList{"actToolsOptions"};
    QTest::newRow("mnuHelp") << u"Nápo&věda"_qs << QStringList{"-", "-", "-"};
    // A pop-up menu has its own object name as title. The exception is pmDBProject, whose title
    // "Projekt" is what the user reads, since it opens as a submenu of pmDB.
    QTest::newRow("pmList") << u"pmList"_qs
                            << QStringList{"actFieldAdd",        "-",
                                           "actFieldDone",       "-",
                                           "actFieldEdit",       "actFieldDuplicate",
                                           "actFieldDelete",     "-",
                                           "actViewFilterPanel", "actViewFieldDetails"};
    QTest::newRow("pmDB")
        << u"pmDB"_qs
        << QStringList{
               "actDBCreate",      "actDBAdd", "actDBSave",         "actDBSaveAs", "actDBDelete",
               "actDBDeleteAll",   "-",        "pmDBProject",       "-",           "actDBSelectAll",
               "actDBUnselectAll", "-",        "actViewFilterPanel"};
    QTest::newRow("pmDBProject") << u"Projekt"_qs
                                 << QStringList{"actFileNew", "actFileOpen", "actFileSave",
                                                "actFileSaveAs"};
    QTest::newRow("pmCathegories")
        << u"pmCathegories"_qs
        << QStringList{"actCathegoriesSelectAll", "actCathegoriesUnselectAll", "-",
                       "actViewFilterPanel"};
    QTest::newRow("pmFilter") << u"pmFilter"_qs << QStringList{"actViewDB", "actViewCathegory"};
    // The adjoining separators are part of the expected list and must not be merged into one.
    QTest::newRow("pmSysTray") << u"pmSysTray"_qs
                               << QStringList{"actFileOpen", "-",          "-",
                                              "actFileExit", "-",          "actViewShowMainWindow",
                                              "-",           "actFieldAdd"};
  }
  void menus() {
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    const QMenu *menu = RowObject<QMenu>(FWindow.get());
    QVERIFY(menu);
    // The title includes the & that marks the access key. The seven menus on the bar use S, A, Z,
    // D, L, N and V; the tabs, labels, check boxes and buttons checked further down use B, G, I,
    // M, F, E, P and U, so no letter occurs twice.
    QCOMPARE(menu->title(), title);
    QCOMPARE(Entries(menu), entries);
  }

  // The rows of menus() look at each menu by itself and cannot tell where it stands, so the order
  // on the bar is checked here.
  void mainMenuOrder() {
    QStringList menus;
    // Relies on every entry of the bar opening a menu; menu() is null for a plain action.
    for (const QAction *action : FUi.JvMainMenu1->actions())
      menus << action->menu()->objectName();
    // The extra parentheses keep the commas of the list from being read by the preprocessor as
    // further arguments of QCOMPARE.
    QCOMPARE(menus, (QStringList{"mnuFile", "mnuEdit", "mnuView", "mnuDB", "mnuField", "mnuTools",
                                 "mnuHelp"}));
    // menuBar() and statusBar() of QMainWindow create an empty bar when none has been set. Testing
    // them for null would therefore prove nothing, and the pointers are compared with the form's
    // own objects.
    QCOMPARE(FWindow->menuBar(), FUi.JvMainMenu1);
    QCOMPARE(FWindow->statusBar(), FUi.sbMain);
  }

  // A tool bar has no text column, only its entries. Many of them name the same actions as the
  // menus, whose texts and states are already covered by actions().
  void toolBars_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("ToolBar1") << QStringList{"actFileNew", "actFileOpen", "actFileSave",
                                             "-",          "tbEditUndo",  "-",
                                             "tbEditCut",  "tbEditCopy",  "tbEditPaste"};
    QTest::newRow("ToolBar2") << QStringList{
        "actFieldAdd",   "-", "actFieldDone", "-", "actFieldEdit", "actFieldDuplicate",
        "actFieldDelete"};
    QTest::newRow("ToolBar3") << QStringList{
        "actDBCreate", "actDBAdd", "-", "actDBDelete", "-", "actDBSelectAll", "actDBUnselectAll"};
    QTest::newRow("ToolBar4") << QStringList{"actCathegoriesSelectAll",
                                             "actCathegoriesUnselectAll"};
  }
  void toolBars() {
    QFETCH(QStringList, entries);
    const QToolBar *bar = RowObject<QToolBar>(FWindow.get());
    QVERIFY(bar);
    // The same helper serves menus and tool bars, because Qt keeps the entries of both in the
    // widget's list of actions.
    QCOMPARE(Entries(bar), entries);
  }

  // One row per control: class name, caption, tool tip and status tip. QString() stands for no
  // text, and as Qt treats a null and an empty string as equal in a comparison, it matches either.
  void controls_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("statusTip");
    // These texts are held in variables because each is expected more than once: as tool tip and
    // status tip of one control, and filterText for the check box as well as for the edit field
    // beside it.
    const QString filterLeft =
        u"Zaškrtnete-li, zobrazí se pouze události ze zaškrtnutých databázových souborů a kategorií (záložky Databáze, Kategorie; menu Zobrazení)"_qs;
    const QString filterTime =
        u"Zaškrtnete-li, zobrazí se pouze události, jejichž čas Připomenutí již uplynul"_qs;
    const QString filterText =
        u"Zaškrtnete-li, zobrazí se jen události, které v Popisu obsahují zadaný řetězec"_qs;
    const QString later = u"Nastavit čas připomenutí vybrané události na daný den a čas"_qs;
    const QString laterBy =
        u"Posunout čas připomenutí vybrané události o uvedený interval od aktuálního data a času"_qs;
    QTest::newRow("pnlInfoBar") << u"QFrame"_qs << QString() << QString() << QString();
    QTest::newRow("imgInfoBar") << u"QLabel"_qs << QString() << QString() << QString();
    // The one class in this table that does not come from Qt. The name is compared as text, so
    // putting a plain QLabel in its place would fail the row.
    QTest::newRow("txtInfoBar") << u"TQvLinkLabel"_qs << QString() << QString() << QString();
    QTest::newRow("pnlMenu") << u"QWidget"_qs << QString() << QString() << QString();
    QTest::newRow("spMain") << u"QSplitter"_qs << QString() << QString() << QString();
    QTest::newRow("pgMenu") << u"QTabWidget"_qs << QString() << QString() << QString();
    QTest::newRow("lstFiles")
        << u"QListWidget"_qs << QString() << u"Seznam databází"_qs
        << u"Seznam databázových souborů v projektu, zaškrtněte soubory, jejichž události chcete zobrazit v seznamu událostí"_qs;
    QTest::newRow("lstCathegories")
        << u"QListWidget"_qs << QString() << u"Seznam kategorií"_qs
        << u"Zaškrtněte ty kategorie, jejichž události chcete zobrazit v seznamu událostí"_qs;
    // This row and the next only fix the class and the missing texts; layoutDetails() checks that
    // both boxes start hidden.
    QTest::newRow("lstFilesHidden") << u"QComboBox"_qs << QString() << QString() << QString();
    QTest::newRow("lstCathegoriesHidden") << u"QComboBox"_qs << QString() << QString() << QString();
    QTest::newRow("pnlMain") << u"QWidget"_qs << QString() << QString() << QString();
    QTest::newRow("pnlList") << u"QWidget"_qs << QString() << QString() << QString();
    QTest::newRow("pnlListFilter") << u"QFrame"_qs << QString() << QString() << QString();
    QTest::newRow("cbFilterLeftActive")
        << u"QCheckBox"_qs << u"&Filtrovat databáze a kategorie"_qs << filterLeft << filterLeft;
    QTest::newRow("cbFilterTimeActive")
        << u"QCheckBox"_qs << u"Pouz&e ke splnění"_qs << filterTime << filterTime;
    // This check box has no caption of its own, so its hints carry the explanation, and
    // txtFilterText repeats them.
    QTest::newRow("cbFilterTextActive") << u"QCheckBox"_qs << QString() << filterText << filterText;
    QTest::newRow("txtFilterText") << u"QLineEdit"_qs << QString() << filterText << filterText;
    QTest::newRow("lwFields") << u"QTreeWidget"_qs << QString() << u"Seznam událostí"_qs
                              << u"Seznam událostí odpovídající zadaným podmínkám"_qs;
    QTest::newRow("spDetail") << u"QSplitter"_qs << QString() << QString() << QString();
    QTest::newRow("pnlDetail") << u"QWidget"_qs << QString() << QString() << QString();
    QTest::newRow("lblDetails") << u"QLabel"_qs << u"Vybraná událost:"_qs << QString() << QString();
    QTest::newRow("txtFieldDescription")
        << u"QPlainTextEdit"_qs << QString() << u"Popis vybrané události"_qs
        << u"Popis vybrané události"_qs;
    QTest::newRow("lblFieldRemindLaterAbsolute")
        << u"QLabel"_qs << u"Př&ipomenout v"_qs << QString() << QString();
    QTest::newRow("txtFieldRemindLaterAbsoluteDate")
        << u"QDateEdit"_qs << QString() << QString() << QString();
    QTest::newRow("txtFieldRemindLaterAbsoluteTime")
        << u"QTimeEdit"_qs << QString() << QString() << QString();
    QTest::newRow("cmdFieldRemindLaterAbsolute")
        << u"QPushButton"_qs << u"&Posunout"_qs << later << later;
    QTest::newRow("lblFieldRemindLaterRelative")
        << u"QLabel"_qs << u"Připo&menout za"_qs << QString() << QString();
    QTest::newRow("txtFieldRemindLaterRelativeNumber")
        << u"QSpinBox"_qs << QString() << QString() << QString();
    QTest::newRow("txtFieldRemindLaterRelativeType")
        << u"QComboBox"_qs << QString() << QString() << QString();
    QTest::newRow("cmdFieldRemindLaterRelative")
        << u"QPushButton"_qs << u"Pos&unout"_qs << laterBy << laterBy;
    QTest::newRow("sbMain") << u"QStatusBar"_qs << QString() << QString() << QString();
  }
  void controls() {
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    QFETCH(QString, statusTip);
    // Looked up as a plain QWidget so that one slot can handle every kind of control; the exact
    // class is then checked by name.
    const QWidget *control = RowObject<QWidget>(FWindow.get());
    QVERIFY(control);
    QCOMPARE(ClassName(control), className);
    QCOMPARE(Caption(control), caption);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(control->statusTip(), statusTip);
  }

  // Checks what the rows of controls() cannot express: the pages with their order and titles, the
  // columns of the event list, and how the lists are selected from.
  void tabsAndList() {
    QCOMPARE(FUi.pgMenu->count(), 2);
    // Page index and page object are checked together, so exchanging the two pages fails even if
    // their titles stay in place.
    QCOMPARE(FUi.pgMenu->widget(0), FUi.tsDB);
    QCOMPARE(FUi.pgMenu->tabText(0), u"Data&báze"_qs);
    QCOMPARE(FUi.pgMenu->widget(1), FUi.tsCathegories);
    QCOMPARE(FUi.pgMenu->tabText(1), u"Kate&gorie"_qs);
    const QTreeWidgetItem *header = FUi.lwFields->headerItem();
    // The count guards the checks below it: text() of a column that does not exist is also empty,
    // so a missing column could otherwise pass for an untitled one.
    QCOMPARE(FUi.lwFields->columnCount(), 4);
    // The first column must have an empty title set by the form, since QTreeWidget puts the column
    // number there by default.
    QCOMPARE(header->text(0), QString());
    QCOMPARE(header->text(1), u"Datum a čas"_qs);
    QCOMPARE(header->text(2), u"Připomenutí"_qs);
    QCOMPARE(header->text(3), u"Popis"_qs);
    QCOMPARE(FUi.lwFields->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(FUi.lwFields->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(FUi.lwFields->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Only one row can be selected at a time in either list. Choosing several databases or
    // categories is done with check marks, as the status tips of the two lists say.
    QCOMPARE(FUi.lstFiles->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(FUi.lstCathegories->selectionMode(), QAbstractItemView::SingleSelection);
  }

  void layoutDetails() {
    QVERIFY(FUi.lblDetails->font().bold());
    QVERIFY(FUi.txtFieldDescription->isReadOnly());
    // isHidden() is used because the window is never shown: isVisible() would be false for every
    // control here and could not tell these two apart from the rest.
    QVERIFY(FUi.lstFilesHidden->isHidden());
    QVERIFY(FUi.lstCathegoriesHidden->isHidden());
    // The buddy is the control that gets the focus when the label's access key is pressed. Each
    // label stands before a pair of fields, and the first one is expected: the date rather than
    // the time, and the number rather than its type.
    QCOMPARE(FUi.lblFieldRemindLaterAbsolute->buddy(), FUi.txtFieldRemindLaterAbsoluteDate);
    QCOMPARE(FUi.lblFieldRemindLaterRelative->buddy(), FUi.txtFieldRemindLaterRelativeNumber);
    QVERIFY(FUi.txtFieldRemindLaterAbsoluteDate->calendarPopup());
    // While the user drags the splitter, this width is the least the left panel keeps unless it is
    // collapsed altogether.
    QCOMPARE(FUi.pnlMenu->minimumWidth(), 150);
    // A missing property would read as 0 here, so the expected 15, and the 4 for helpContext
    // below, also prove that the property is set.
    QCOMPARE(FUi.imgInfoBar->property("imageIndex").toInt(), 15);
    QCOMPARE(FWindow->property("helpContext").toInt(), 4);
    QCOMPARE(FWindow->windowTitle(), u"Quorvan Kolibrant"_qs);
    // The left panel sits beside the main panel; the detail panel under the list.
    QCOMPARE(FUi.spMain->indexOf(FUi.pnlMenu), 0);
    // indexOf() gives -1 for a widget that is not directly in the splitter, so these four checks
    // cover the parent as well as the position.
    QCOMPARE(FUi.spMain->indexOf(FUi.pnlMain), 1);
    QCOMPARE(FUi.spDetail->indexOf(FUi.pnlList), 0);
    QCOMPARE(FUi.spDetail->indexOf(FUi.pnlDetail), 1);
    QCOMPARE(FWindow->toolBarArea(FUi.ToolBar1), Qt::TopToolBarArea);
  }
};

// Supplies main(), which creates the QApplication before the test object and destroys it after, so
// FWindow is gone before the application ends. The moc file is included after it because the class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_frmMainForm)
#include "tst_frmMainForm.moc"
