/*
 * Tests the options dialog by driving its real widgets, first on its own and then through the main
 * window's command. Data runs in a circle: a test sets fields of FOptions, Refresh() shows them in
 * the controls, the test changes the controls, and Post() or a click on OK writes them back to be
 * compared. The tests of the dialog alone share FOptions and FDialog, which init() renews before
 * each run, so no test depends on an earlier one. Registration and autostart are judged by the
 * desktop files they leave on disk, while message boxes, file dialogs and opened addresses go to
 * recorders. The later tests build their own main window and answer the dialog it opens, leaving
 * FDialog aside.
 */
#include "Autostart.h"
#include "DesktopEntry.h"
#include "Help.h"
#include "MainWindowTestKit.h"
#include "UrlOpener.h"
#include "WebStandIns.h"
#include "WrapTabWidget.h"
#include "ostrix_config.h"
#include "u_AppStorage.h"
#include "u_DMShared.h"
#include "u_Options.h"
#include "u_QvFileLib.h"
#include "u_frmOptions.h"
#include "ui_frmOptions.h"

#include <QtTest>
#include <memory>

namespace {

// Also names the autostart file: Autostart() turns this title into ".../autostart/Quorvan
// Kolibrant.desktop".
const QString Title = u"Quorvan Kolibrant"_qs;
// Compared with the whole text of the message box, so it has to match the dialog's wording letter
// for letter.
const QString AutostartFailed = u"Nepodařilo se vytvořit zástupce programu pro spouštění "
                                u"programu po přihlášení do systému."_qs;

// Pairs a control with a pointer to the member it edits, so one loop can reach both sides. Control
// has to be the object name of a QCheckBox in the dialog, as the result of findChild() is used
// directly.
struct TBoolCase {
  // Also serves as the name of the data row, so a failure report says which check box is
  // concerned.
  const char *Control;
  bool TMainOptions::*Field;
};

// Every check box of the dialog with the option it edits.
const TBoolCase BoolCases[] = {
    {"cbPlaySound", &TMainOptions::optPlaySound},
    {"cbCheckAddedFiles", &TMainOptions::optCheckAddedFiles},
    {"cbCheckAddedCathegories", &TMainOptions::optCheckAddedCathegories},
    {"cbCheckFilterLeftOnStartUp", &TMainOptions::optCheckFilterLeftOnStartUp},
    {"cbCheckFilterTimeActiveOnStartUp", &TMainOptions::optCheckFilterTimeActiveOnStartUp},
    {"cbCheckFileChange", &TMainOptions::optCheckFileChange},
    {"cbCheckFileChangeConfirmReload", &TMainOptions::optCheckFileChangeConfirmReload},
    {"cbCheckFileChangeShowErrors", &TMainOptions::optCheckFileChangeShowErrors},
    {"cbOpenProjectOnStartUp", &TMainOptions::optOpenProjectOnStartUp},
    {"cbAutoCheckUpdate", &TMainOptions::optAutoCheckUpdate},
    {"cbAutoCheckUpdateConfirmRun", &TMainOptions::optAutoCheckUpdateConfirmRun},
    {"cbAutoCheckUpdateShowErrors", &TMainOptions::optAutoCheckUpdateShowErrors},
    {"cbConfirmProgramExit", &TMainOptions::optConfirmProgramExit},
    {"cbConfirmDBDelete", &TMainOptions::optConfirmDBDelete},
    {"cbConfirmFieldDone", &TMainOptions::optConfirmFieldDone},
    {"cbConfirmFieldDelete", &TMainOptions::optConfirmFieldDelete},
    {"cbConfirmFieldExpiredDate", &TMainOptions::optConfirmFieldExpiredDate},
    {"cbRegisterProjectFile", &TMainOptions::optRegisterProjectFile},
    {"cbCheckFileRegistrationOnStartUp", &TMainOptions::optCheckFileRegistrationOnStartUp},
    {"cbShowCountInAppTitle", &TMainOptions::optShowCountInAppTitle},
    {"cbShowSysTrayIcon", &TMainOptions::optShowSysTrayIcon},
    {"cbRemoveFromTaskBarOnMinimize", &TMainOptions::optRemoveFromTaskBarOnMinimize},
    {"cbShowFieldDetailsOnTaskBar", &TMainOptions::optShowFieldDetailsOnTaskBar},
    {"cbShowFieldDetailsOnTheTop", &TMainOptions::optShowFieldDetailsOnTheTop},
};

// The same pairing for spin boxes; Control has to be the object name of a QSpinBox.
struct TIntCase {
  const char *Control;
  int TMainOptions::*Field;
};
// intOption() expects every spin box except the one under test to read 0, so a field listed here
// has to be 0 in a fresh TMainOptions.
const TIntCase IntCases[] = {
    {"txtCheckFileChangeInterval", &TMainOptions::optCheckFileChangeInterval},
    {"txtRemindTimeRelativeNumber", &TMainOptions::optRemindTimeRelativeNumber},
    {"txtAutoCheckUpdateInterval", &TMainOptions::optAutoCheckUpdateInterval},
};

// Returns the texts in list order, so a comparison covers the order of the items as well as their
// presence.
QStringList Items(const QComboBox *list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i)
    items << list->itemText(i);
  return items;
}

// Runs the dialog modally and lets AAction act on it once it shows.
int ExecWith(TfrmOptions &dialog, const std::function<void()> &action) {
  // The timer is set before exec() blocks and fires from the dialog's own event loop. The action
  // has to end the dialog, or exec() does not return. With the dialog as context object, the call
  // is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, &dialog, action);
  return dialog.exec();
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row, with init() before and cleanup() after every
// run.
class tst_frmOptions : public QObject {
  Q_OBJECT

  TMainOptions FOptions;
  // Declared after FOptions and therefore destroyed before it, since the dialog works on that very
  // object: Post() changes FOptions itself.
  std::unique_ptr<TfrmOptions> FDialog;

  // Looks up the current dialog at each call. After NewDialog() it leads to the new one, and
  // widget pointers kept from the old one are no longer valid.
  Ui::frmOptions *ui() const { return FDialog->ui(); }
  QString Autostart() const { return Platform::AutostartFileName(Title); }
  // The desktop file whose presence these tests take as the sign that the project file type is
  // registered.
  QString ProjectEntry() const {
    return TestDesktopFolders.DataHome() + u"/applications/ostrix-project.desktop"_qs;
  }
  // Stands for closing and reopening the dialog: the new one starts from what FOptions and the
  // files on disk hold now. Refresh() then loads the options into the controls.
  void NewDialog() {
    FDialog = std::make_unique<TfrmOptions>(FOptions, Title);
    FDialog->Refresh();
  }

private slots:
  void initTestCase() { QuietOffscreenWarnings(); }
  // The files go before the dialog is made, because the autostart box takes its first state from
  // whether the entry exists. An entry left by an earlier test would open it indeterminate.
  void init() {
    FOptions = TMainOptions();
    QFile::remove(Autostart());
    QFile::remove(ProjectEntry());
    NewDialog();
  }
  // Runs even when a failed comparison has left the test early, so no dialog stays open into the
  // next run.
  void cleanup() { FDialog.reset(); }

  // --- every control edits its own option ---------------------------------------------------

  void boolOption_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(BoolCases)); ++i)
      QTest::newRow(BoolCases[i].Control) << i;
  }
  void boolOption() {
    QFETCH(int, index);
    const TBoolCase &target = BoolCases[index];
    // Loading: init() left the other options false, so exactly one box may be ticked. Two boxes
    // bound to the same field would show up here.
    FOptions.*target.Field = true;
    FDialog->Refresh();
    // The loop goes by reference, so a case can be recognised by its address. A copy would have
    // another address and would not equal the target.
    for (const TBoolCase &c : BoolCases)
      QCOMPARE(FDialog->findChild<QCheckBox *>(QLatin1String(c.Control))->isChecked(),
               &c == &target);

    // Storing: the field goes back to false first, so a true found after Post() can only have come
    // from the ticked box.
    FOptions.*target.Field = false;
    FDialog->Refresh();
    FDialog->findChild<QCheckBox *>(QLatin1String(target.Control))->setChecked(true);
    FDialog->Post();
    for (const TBoolCase &c : BoolCases)
      QCOMPARE(FOptions.*c.Field, &c == &target);
  }

  // Spin edits keep whatever is entered, zero and negative values included.
  void intOption_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    // Three controls by four values give twelve rows, with names such as
    // "txtCheckFileChangeInterval -5". The largest value, 2000000000, still fits an int, whose
    // limit is 2147483647.
    for (int i = 0; i < int(std::size(IntCases)); ++i)
      for (int value : {0, -5, 90, 2000000000})
        QTest::addRow("%s %d", IntCases[i].Control, value) << i << value;
  }
  void intOption() {
    QFETCH(int, index);
    QFETCH(int, value);
    const TIntCase &target = IntCases[index];
    auto *spin = FDialog->findChild<QSpinBox *>(QLatin1String(target.Control));
    FOptions.*target.Field = value;
    FDialog->Refresh();
    QCOMPARE(spin->value(), value);
    for (const TIntCase &c : IntCases)
      if (&c != &target)
        QCOMPARE(FDialog->findChild<QSpinBox *>(QLatin1String(c.Control))->value(), 0);

    // 1 is none of the tested values, so the last comparison passes only if Post() has really
    // written the field.
    FOptions.*target.Field = 1;
    // Sets the text of the edit inside the spin box instead of calling setValue(), so the way from
    // entered text to number is tested too.
    spin->findChild<QLineEdit *>()->setText(QString::number(value));
    FDialog->Post();
    QCOMPARE(FOptions.*target.Field, value);
  }

  void textOptions() {
    FOptions.optSoundFileName = u"/s/zvuk.wav"_qs;
    FOptions.optOpenProjectOnStartUpFileName = u"/p/projekt.klp"_qs;
    FDialog->Refresh();
    QCOMPARE(ui()->txtSoundFileName->text(), u"/s/zvuk.wav"_qs);
    QCOMPARE(ui()->txtOpenProjectOnStartUpFileName->text(), u"/p/projekt.klp"_qs);
    // One edit gets a new name and the other is emptied, so Post() has to store an empty name as
    // well and not keep the old one.
    ui()->txtSoundFileName->setText(u"/jiny.wav"_qs);
    ui()->txtOpenProjectOnStartUpFileName->clear();
    FDialog->Post();
    QCOMPARE(FOptions.optSoundFileName, u"/jiny.wav"_qs);
    // QString compares null and empty as equal, so either form passes.
    QCOMPARE(FOptions.optOpenProjectOnStartUpFileName, QString());
  }

  // The prepared answers are used in order: the first click on a browse button gets a file, the
  // second an empty name, which stands for a cancelled dialog and has to leave the edit as it was.
  void fileNameEditsBrowse() {
    ScriptedFileDialogs dialogs;
    dialogs.Choose(u"/s/nový.wav"_qs);
    dialogs.Choose(QString());
    // Set in the edit and not in FOptions: the folder the file dialog starts in has to come from
    // what the edit shows, here "/p" from "/p/a.klp".
    ui()->txtOpenProjectOnStartUpFileName->setText(u"/p/a.klp"_qs);
    ui()->cmdSoundFileNameBrowse->click();
    ui()->cmdOpenProjectOnStartUpFileNameBrowse->click();
    QCOMPARE(ui()->txtSoundFileName->text(), u"/s/nový.wav"_qs);
    QCOMPARE(ui()->txtOpenProjectOnStartUpFileName->text(), u"/p/a.klp"_qs);
    QCOMPARE(dialogs.Requests.at(0).DefaultExt, u"wav"_qs);
    QCOMPARE(dialogs.Requests.at(0).Filter,
             u"Zvukové soubory (*.wav)|*.wav|Všechny soubory (*.*)|*.*"_qs);
    QCOMPARE(dialogs.Requests.at(1).DefaultExt, u"klp"_qs);
    QCOMPARE(dialogs.Requests.at(1).InitialDir, u"/p"_qs);
  }

  // The position is the index in a list of six periods, so years, the last one, is 5. No period
  // has no item and gives -1.
  void periodType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("position");
    QTest::newRow("minutes") << int(qvfptMinutes) << 0;
    QTest::newRow("years") << int(qvfptYears) << 5;
    QTest::newRow("none selects nothing") << int(qvfptNone) << -1;
  }
  void periodType() {
    QFETCH(int, type);
    QFETCH(int, position);
    FOptions.optRemindTimeRelativeType = TQvFieldPeriodType(type);
    FDialog->Refresh();
    QCOMPARE(ui()->txtRemindTimeRelativeType->count(), 6);
    QCOMPARE(ui()->txtRemindTimeRelativeType->currentIndex(), position);
    // Days is the value of no row, so Post() has to replace it. In the last row this means that an
    // empty selection is stored as qvfptNone and does not leave the old value.
    FOptions.optRemindTimeRelativeType = qvfptDays;
    FDialog->Post();
    QCOMPARE(int(FOptions.optRemindTimeRelativeType), type);
  }

  // The stored number is not the position in the list: the list shows normal second although its
  // value is 3. Value 1 thus stands at index 2, value 2 at index 3 and value 3 at index 1.
  void windowState_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("posted");
    QTest::newRow("not set") << 0 << u"-- nenastaveno --"_qs << 0;
    QTest::newRow("minimised") << 1 << u"Minimalizovaně"_qs << 1;
    QTest::newRow("maximised") << 2 << u"Maximalizovaně"_qs << 2;
    QTest::newRow("normal") << 3 << u"Normálně"_qs << 3;
    // 7 matches no item, so the list shows nothing, and posting that empty selection gives 3, the
    // value for normal.
    QTest::newRow("unknown selects nothing, posts normal") << 7 << QString() << 3;
  }
  void windowState() {
    QFETCH(int, state);
    QFETCH(QString, shown);
    QFETCH(int, posted);
    FOptions.optStartUpWindowState = state;
    FDialog->Refresh();
    QCOMPARE(Items(ui()->txtStartUpWindowState),
             QStringList({u"-- nenastaveno --"_qs, u"Normálně"_qs, u"Minimalizovaně"_qs,
                          u"Maximalizovaně"_qs}));
    QCOMPARE(ui()->txtStartUpWindowState->currentText(), shown);
    FDialog->Post();
    QCOMPARE(FOptions.optStartUpWindowState, posted);
  }

  // A level of the file outside the four known ones keeps its place in descending order.
  void minType_data() {
    // The number is the level stored in the options. Level 400 falls between RC and Beta and so
    // takes index 2, 100 is below Alpha and comes last at index 4, and 700 is above Final and
    // comes first at index 0.
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    const QString final = u"Finální verze (Final)"_qs, rc = u"Release Candidate (RC)"_qs;
    QTest::newRow("final") << 600 << QStringList{final, rc, u"Beta"_qs, u"Alpha"_qs} << 0;
    QTest::newRow("alpha") << 200 << QStringList{final, rc, u"Beta"_qs, u"Alpha"_qs} << 3;
    QTest::newRow("400") << 400 << QStringList{final, rc, u"400"_qs, u"Beta"_qs, u"Alpha"_qs} << 2;
    QTest::newRow("100 last") << 100 << QStringList{final, rc, u"Beta"_qs, u"Alpha"_qs, u"100"_qs}
                              << 4;
    QTest::newRow("700 first") << 700 << QStringList{u"700"_qs, final, rc, u"Beta"_qs, u"Alpha"_qs}
                               << 0;
  }
  void minType() {
    QFETCH(int, level);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    FOptions.optAutoCheckUpdateMinType = level;
    FDialog->Refresh();
    // The second Refresh() shows that the extra level is not added twice.
    FDialog->Refresh();
    QCOMPARE(Items(ui()->txtAutoCheckUpdateMinType), items);
    QCOMPARE(ui()->txtAutoCheckUpdateMinType->currentIndex(), selected);
    // True just for levels without a name of their own, whose item is the bare number; their
    // description is that number too.
    if (items.at(selected) == QString::number(level))
      QCOMPARE(ui()->lblAutoCheckUpdateMinTypeDescription->text(), QString::number(level));
    // 0 differs from every level in the table, so the level found afterwards has to come from the
    // selected item.
    FOptions.optAutoCheckUpdateMinType = 0;
    FDialog->Post();
    QCOMPARE(FOptions.optAutoCheckUpdateMinType, level);
  }

  void minTypeDescriptionFollowsSelection() {
    FOptions.optAutoCheckUpdateMinType = 600;
    FDialog->Refresh();
    QCOMPARE(ui()->lblAutoCheckUpdateMinTypeDescription->text(),
             u"Finální verze je určena k širokému použití."_qs);
    // With the level at 600 the list has its four named items, so index 2 is Beta.
    ui()->txtAutoCheckUpdateMinType->setCurrentIndex(2);
    QCOMPARE(ui()->lblAutoCheckUpdateMinTypeDescription->text(),
             u"Beta verze již obsahuje vštšinu funkcí v jejich finální podobě, vyžadují však "
             u"podrobnější testování."_qs);
    // With nothing selected the description is emptied and Post() leaves the option at 600, unlike
    // the period type, where an empty selection is stored as a value of its own.
    ui()->txtAutoCheckUpdateMinType->setCurrentIndex(-1);
    QCOMPARE(ui()->lblAutoCheckUpdateMinTypeDescription->text(), QString());
    FDialog->Post();
    QCOMPARE(FOptions.optAutoCheckUpdateMinType, 600);
  }

  // --- OK, Cancel, help -----------------------------------------------------------------------

  void cancelChangesNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Storno") << false;
    QTest::newRow("Esc") << true;
  }
  void cancelChangesNothing() {
    QFETCH(bool, escape);
    // The action below sets the opposite of each starting value, 5 against 30 for the number, so
    // whatever slipped through a cancelled dialog would be seen.
    FOptions.optRegisterProjectFile = true;
    FOptions.optRemindTimeRelativeNumber = 30;
    const int result = ExecWith(*FDialog, [&] {
      ui()->cbRegisterProjectFile->setChecked(false);
      ui()->cbConfirmFieldDone->setChecked(true);
      ui()->txtRemindTimeRelativeNumber->setValue(5);
      ui()->cbAutoProgramStart->setChecked(true);
      if (escape)
        QTest::keyClick(FDialog.get(), Qt::Key_Escape);
      else
        ui()->cmdCancel->click();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(FOptions.optRegisterProjectFile);
    QVERIFY(!FOptions.optConfirmFieldDone);
    QCOMPARE(FOptions.optRemindTimeRelativeNumber, 30);
    QVERIFY(!QFileInfo::exists(Autostart()));
    // The option asks for registration, yet no entry may appear: the files are touched on OK and
    // not on opening or cancelling.
    QVERIFY(!QFileInfo::exists(ProjectEntry()));
  }

  // OK applies the file type whether or not its box changed.
  void okAppliesFileRegistration() {
    // Set after NewDialog() has already filled the controls from default options, where this one
    // is false. The true has to reach the box when the dialog opens, or OK would store false
    // again.
    FOptions.optRegisterProjectFile = true;
    QCOMPARE(ExecWith(*FDialog, [&] { ui()->cmdOK->click(); }), int(QDialog::Accepted));
    QVERIFY(QFileInfo::exists(ProjectEntry()));
    QVERIFY(FOptions.optRegisterProjectFile);

    // Starts from the state the first half left, with the option true and the entry on disk, so
    // unticking has something to remove.
    NewDialog();
    QCOMPARE(ExecWith(*FDialog,
                      [&] {
                        ui()->cbRegisterProjectFile->setChecked(false);
                        ui()->cmdOK->click();
                      }),
             int(QDialog::Accepted));
    QVERIFY(!FOptions.optRegisterProjectFile);
    QVERIFY(!QFileInfo::exists(ProjectEntry()));
  }

  // A fixed dialog of about its designed client area (443 x 440): a desktop font wider than the
  // designed one widens it a little, for the tabs to keep to two rows. On every page each control
  // gets the room its text needs.
  void fixedSizeAndEveryPageFits() {
    FDialog->show();
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    QCOMPARE(FDialog->minimumSize(), FDialog->maximumSize());
    // Allows 15 percent more width and 10 percent more height than designed: in whole numbers 443
    // * 23 / 20 is 509 and 440 * 11 / 10 is 484.
    QVERIFY2(FDialog->width() <= 443 * 23 / 20 && FDialog->height() <= 440 * 11 / 10,
             qPrintable(u"%1 x %2"_qs.arg(FDialog->width()).arg(FDialog->height())));
    TWrapTabWidget *tabs = ui()->pcMain;
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QWidget *page = tabs->widget(i);
      // Carries out a pending layout at once, so the sizes read below are the final ones for this
      // page.
      page->layout()->activate();
      for (QWidget *control : page->findChildren<QWidget *>()) {
        // A spin box's own edit lives inside it.
        if (!control->isVisibleTo(page) ||
            qobject_cast<QAbstractSpinBox *>(control->parentWidget()))
          continue;
        // A control may sit inside a group on the page, so its position is converted to the page's
        // coordinates before the two are compared.
        const QRect area(control->mapTo(page, QPoint()), control->size());
        // The height of wrapped text depends on the width it was given, so such controls are asked
        // for the height at their present width; the others answer with their minimum hint.
        const int needed = control->hasHeightForWidth() ? control->heightForWidth(control->width())
                                                        : control->minimumSizeHint().height();
        QVERIFY2(page->rect().contains(area) &&
                     control->width() >= control->minimumSizeHint().width() &&
                     control->height() >= needed,
                 qPrintable(control->objectName()));
      }
    }
  }

  // A caption too long for its row wraps, and a click on its last line still toggles the box.
  void wrappedCaptionTogglesTheBox() {
    FDialog->show();
    ui()->pcMain->setCurrentWidget(ui()->p);
    QCheckBox *box = ui()->cbShowCountInAppTitle;
    // The caption has to fill at least two lines here, otherwise the click below would land on the
    // first line and prove nothing about wrapping.
    QVERIFY(box->height() >= 2 * box->fontMetrics().height());
    const bool before = box->isChecked();
    // A third of the way across and three pixels above the lower edge, which is inside the last
    // line of the caption.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 3, box->height() - 3));
    QCOMPARE(box->isChecked(), !before);
  }

  // Every page's tab is in sight at once, its caption whole, in no more than two rows.
  void everyTabInSight() {
    FDialog->show();
    const TWrapTabBar *bar = ui()->pcMain->tabBar();
    QStringList captions;
    QSet<int> rows;
    for (int i = 0; i < bar->count(); ++i) {
      const QAbstractButton *tab = bar->tab(i);
      captions << tab->text();
      const QRect area(tab->mapTo(FDialog.get(), QPoint()), tab->size());
      // The caption is measured with TextShowMnemonic so that the "&" marking the letter is not
      // counted as a drawn character. The tab has to be wider than the text, not just equal to it.
      QVERIFY2(tab->isVisible() && FDialog->rect().contains(area) &&
                   tab->width() >
                       tab->fontMetrics().size(Qt::TextShowMnemonic, tab->text()).width(),
               qPrintable(tab->text()));
      // Tabs in one row share the same top, so the number of different tops is the number of rows.
      rows.insert(area.top());
    }
    // Fixes the order and the marked letters together; the tests below rely on both, by tab index
    // and by Alt key.
    QCOMPARE(captions, QStringList({u"&Uvítání"_qs, u"O&becné"_qs, u"&Soubory"_qs,
                                    u"Pře&dnastavené hodnoty"_qs, u"&Aktualizace programu"_qs,
                                    u"Po&tvrzení a upozornění"_qs, u"&Integrace do systému"_qs,
                                    u"V&zhled programu"_qs}));
    QVERIFY2(rows.size() <= 2, qPrintable(QString::number(rows.size())));
  }

  // Ctrl+Tab and Ctrl+Shift+Tab go round the pages from inside any of them, and a click on a tab
  // opens its page; the tab of the open page is the one drawn selected, in the row next to it.
  void tabsFollowKeysAndClicks() {
    FDialog->show();
    // Shortcuts and keyboard focus work in the active window, and activation may take a few turns
    // of the event loop, so the next line waits for it.
    QApplication::setActiveWindow(FDialog.get());
    QTRY_COMPARE(QApplication::activeWindow(), FDialog.get());
    TWrapTabWidget *tabs = ui()->pcMain;
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
      // Sent to the window and not to a widget, so the key takes the normal way through shortcuts
      // and the focused control.
      QTest::keyClick(FDialog->windowHandle(), k, modifiers);
    };
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentWidget(), ui()->tsGeneral);
    // Moves the focus to a control inside the page, so the next key has to work from there and not
    // just from the tabs.
    ui()->cbPlaySound->setFocus();
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->currentWidget(), ui()->tsWelcome);
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both forms are tried. This
    // one goes back from the first page round to the last.
    key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->currentWidget(), ui()->p);
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentWidget(), ui()->tsWelcome);
    tabs->tabBar()->tab(4)->click();
    QCOMPARE(tabs->currentWidget(), ui()->tsUpdate);
    int lowest = 0;
    for (int i = 0; i < tabs->count(); ++i) {
      QCOMPARE(tabs->tabBar()->tab(i)->isChecked(), i == 4);
      // y grows downwards, so the largest value belongs to the bottom row, the one next to the
      // page. The open tab has to stand there, even if its row was higher up before the click.
      lowest = qMax(lowest, tabs->tabBar()->tab(i)->y());
    }
    QCOMPARE(tabs->tabBar()->tab(4)->y(), lowest);
  }

  // A tab's letter opens its page. "&Soubory" shares its letter with "&Storno": Alt+S reaches
  // the tab and the button in turn, and the button's turn only gives it the focus.
  void tabLettersOpenTheirPages() {
    FDialog->show();
    QApplication::setActiveWindow(FDialog.get());
    QTRY_COMPARE(QApplication::activeWindow(), FDialog.get());
    TWrapTabWidget *tabs = ui()->pcMain;
    const auto altKey = [&](Qt::Key k) {
      QTest::keyClick(FDialog->windowHandle(), k, Qt::AltModifier);
    };
    altKey(Qt::Key_B);
    QCOMPARE(tabs->currentWidget(), ui()->tsGeneral);
    // The results of the three presses are gathered first and judged together, because which of
    // the two gets the first turn is left open.
    QList<bool> pageShown;
    QList<bool> buttonFocused;
    for (int i = 0; i < 3; ++i) {
      // Puts page and focus back before each press, so the presses differ in nothing but whose
      // turn it is.
      tabs->setCurrentWidget(ui()->tsGeneral);
      ui()->cbPlaySound->setFocus();
      altKey(Qt::Key_S);
      pageShown << (tabs->currentWidget() == ui()->tsFiles);
      buttonFocused << ui()->cmdCancel->hasFocus();
    }
    for (int i = 0; i < 3; ++i) {
      // Each press has to reach exactly one of the two, and the next line asks that they
      // alternate: tab, button, tab passes, and so does button, tab, button.
      QVERIFY(pageShown[i] != buttonFocused[i]);
      QVERIFY(i == 0 || pageShown[i] != pageShown[i - 1]);
    }
    // Had Alt+S clicked the cancel button and not just focused it, the dialog would be closed by
    // now.
    QVERIFY(FDialog->isVisible());
  }

  // F1 anywhere in the dialog opens its own help page.
  void helpKeyOpensTheOptionsPage() {
    FDialog->show();
    QApplication::setActiveWindow(FDialog.get());
    QTRY_COMPARE(QApplication::activeWindow(), FDialog.get());
    UrlRecorder opened;
    QTest::keyClick(FDialog->windowHandle(), Qt::Key_F1);
    QCOMPARE(opened.Opened,
             QStringList(
                 QUrl::fromLocalFile(Platform::HelpPageFileName(Platform::hcOptions)).toString()));
  }

  void opensOnWelcomePageWithHelpLink() {
    // Leaves the old dialog on another page, so the new one has to open on the welcome page by
    // itself and not return to the last page used.
    ui()->pcMain->setCurrentIndex(4);
    NewDialog();
    FDialog->show();
    QCOMPARE(ui()->pcMain->currentWidget(), ui()->tsWelcome);
    UrlRecorder opened;
    const auto &elements = ui()->lblWelcome->Elements();
    for (int i = 0; i < elements.size(); ++i)
      ui()->lblWelcome->ClickElement(i);
    ui()->cmdHelp->click();
    // The help link and the help button open the options page; the other element is the
    // maker's address, which only ever starts a mail.
    const QString page =
        QUrl::fromLocalFile(Platform::HelpPageFileName(Platform::hcOptions)).toString();
    // The first two addresses come from the label's elements in their order, the third from the
    // help button clicked after them.
    QCOMPARE(opened.Opened,
             QStringList({page, QStringLiteral("mailto:" OSTRIX_SUPPORT_EMAIL), page}));
    QVERIFY(ui()->lblWelcome->Caption().startsWith(u"Vítejte v nastavení programu!<br>"_qs));
    QVERIFY(ui()->lblWelcome->text().contains(u"Vítejte v nastavení programu!"_qs));
  }

  // --- autostart entry --------------------------------------------------------------------------

  void autostartEntryLifeCycle() {
    QCOMPARE(Autostart(),
             TestDesktopFolders.ConfigHome() + u"/autostart/Quorvan Kolibrant.desktop"_qs);
    // No entry: two states, unticked; ticking and OK makes it.
    QVERIFY(!ui()->cbAutoProgramStart->isTristate());
    QCOMPARE(ui()->cbAutoProgramStart->checkState(), Qt::Unchecked);
    ui()->cbAutoProgramStart->click();
    FDialog->Post();
    QVERIFY(Platform::AutostartEntryExists(Autostart()));
    const QByteArray entry = ReadAll(Autostart());
    // The line breaks around the text make it match a whole line, so a key that merely ends in
    // "Exec=" would not do.
    QVERIFY(entry.contains("\nExec=" + Platform::DesktopExecLine(AppExeName()).toUtf8() + "\n"));
    QVERIFY(entry.contains("\nPath=" + QFileInfo(AppExeName()).absolutePath().toUtf8() + "/\n"));

    // An entry: the box opens indeterminate and OK keeps the file as it is.
    WriteAll(Autostart(), entry + "X-Kept=true\n");
    NewDialog();
    QVERIFY(ui()->cbAutoProgramStart->isTristate());
    QCOMPARE(ui()->cbAutoProgramStart->checkState(), Qt::PartiallyChecked);
    FDialog->Post();
    QVERIFY(ReadAll(Autostart()).contains("X-Kept=true"));

    // One click ticks it (OK replaces the entry), another unticks it (OK deletes it).
    NewDialog();
    // A three-state box steps from partly checked to checked and then to unchecked, so from the
    // opening state one click means replace and two mean delete.
    ui()->cbAutoProgramStart->click();
    QCOMPARE(ui()->cbAutoProgramStart->checkState(), Qt::Checked);
    FDialog->Post();
    QVERIFY(QFileInfo::exists(Autostart()));
    QVERIFY(!ReadAll(Autostart()).contains("X-Kept=true"));
    // The entry just replaced still exists, so the reopened box is indeterminate again and needs
    // two clicks.
    NewDialog();
    ui()->cbAutoProgramStart->click();
    ui()->cbAutoProgramStart->click();
    QCOMPARE(ui()->cbAutoProgramStart->checkState(), Qt::Unchecked);
    FDialog->Post();
    QVERIFY(!QFileInfo::exists(Autostart()));
  }

  // A folder the entry cannot be written to is reported; the dialog still closes with OK and
  // keeps the options.
  void autostartFailureIsReported() {
    ScriptedBoxes boxes;
    const QString folder = QFileInfo(Autostart()).absolutePath();
    // The parent folder is created and the autostart folder removed, then a plain file takes the
    // folder's name. With that file in the way, neither the folder nor the entry in it can be
    // created.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int result = ExecWith(*FDialog, [&] {
      ui()->cbAutoProgramStart->setChecked(true);
      ui()->cbConfirmProgramExit->setChecked(true);
      ui()->cmdOK->click();
    });
    // Removed before the first comparison: a failing one leaves the function at once, and the file
    // would then block the autostart folder for later tests.
    QFile::remove(folder);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(FOptions.optConfirmProgramExit);
    QCOMPARE(boxes.Requests.size(), size_t(1));
    QCOMPARE(boxes.Requests.at(0).Text, AutostartFailed);
    QCOMPARE(boxes.Requests.at(0).Icon, Platform::TMsgIcon::Error);
  }

  // --- the main window's command ----------------------------------------------------------------

  // OK stores the options in the file and reads them back; Cancel reads the file again, so
  // values held only in memory go. The timers stay locked while the dialog is open.
  void toolsOptionsCommand() {
    MainWindowKit m({.SharedModule = true, .Show = false});
    TfrmMain &window = m.W;
    QVERIFY(window.LoadOptions());
    QVERIFY(window.ui()->actToolsOptions->isEnabled());
    // Stays -1 if the answer below is not run, which the comparison with 1 would then reveal.
    int lockWhileOpen = -1;
    ModalAnswerer<TfrmOptions> answers;
    // Acts on the dialog the main window opens, which is passed in; ui() of this class would lead
    // to FDialog, a different dialog.
    answers.Then([&](TfrmOptions *dialog) {
      lockWhileOpen = window.LockCount();
      dialog->ui()->cbConfirmProgramExit->setChecked(true);
      dialog->ui()->cbRegisterProjectFile->setChecked(false);
      dialog->ui()->cmdOK->click();
    });
    window.ui()->actToolsOptions->trigger();
    QCOMPARE(lockWhileOpen, 1);
    QCOMPARE(window.LockCount(), 0);
    QVERIFY(window.Options().optConfirmProgramExit);
    QVERIFY(!window.Options().optRegisterProjectFile);

    // Changed in memory without saving, so the cancelled dialog has to bring back true from the
    // file, while the exit option stored by the first OK stays.
    window.Options().optConfirmFieldDelete = false;
    answers.Then([](TfrmOptions *dialog) { dialog->ui()->cmdCancel->click(); });
    window.ui()->actToolsOptions->trigger();
    QCOMPARE(answers.Unexpected, 0);
    QVERIFY(window.Options().optConfirmFieldDelete);
    QVERIFY(window.Options().optConfirmProgramExit);
  }

  // The window stays as the user left it, whatever the dialog's answer: a move, which stores
  // nothing, and a size and a splitter not yet stored, are not undone by the options read again.
  void toolsOptionsKeepTheWindowsLayout_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Storno") << false;
  }
  void toolsOptionsKeepTheWindowsLayout() {
    QFETCH(bool, ok);
    MainWindowKit m({.SharedModule = true, .ReadOptions = true});
    TfrmMain &window = m.W;
    window.ui()->actViewDB->trigger();
    window.setGeometry(100, 80, 700, 500);
    // Stores the 700 by 500 layout, so the file differs from what is set next. If the reading
    // after the dialog applied the stored layout, the window would jump back.
    window.SaveOptions(false);
    window.move(260, 190);
    window.resize(760, 540);
    // 230 and 530 add up to 760, the new width. The splitter may still adjust them, so the width
    // it really gave the menu is read back for the comparison.
    window.ui()->spMain->setSizes({230, 530});
    const QRect placed = window.geometry();
    const int menuWidth = window.ui()->pnlMenu->width();
    ModalAnswerer<TfrmOptions> answers;
    answers.Then([ok](TfrmOptions *dialog) {
      (ok ? dialog->ui()->cmdOK : dialog->ui()->cmdCancel)->click();
    });
    window.ui()->actToolsOptions->trigger();
    QCOMPARE(answers.Shown, 1);
    QCOMPARE(window.geometry(), placed);
    QCOMPARE(window.ui()->pnlMenu->width(), menuWidth);
  }

  // A data folder the registration cannot write to is reported with the system's reason; the
  // other options still reach the file and the dialog closes, whichever way the box is set.
  void failedRegistrationKeepsTheOptions_data() {
    QTest::addColumn<bool>("registerFile");
    QTest::addColumn<QString>("message");
    QTest::newRow("register") << true
                              << u"Nepodařilo se zaregistrovat soubor projektu (*.klp) pro "
                                 u"otevření v tomto programu."_qs;
    QTest::newRow("unregister") << false
                                << u"Nepodařilo se zrušit registraci souboru projektu (*.klp) "
                                   u"pro otevření v tomto programu."_qs;
  }
  void failedRegistrationKeepsTheOptions() {
    QFETCH(bool, registerFile);
    QFETCH(QString, message);
    MainWindowKit m({.SharedModule = true, .Show = false});
    QVERIFY(m.W.LoadOptions());
    // A plain file under the name of the data folder: nothing can be created beneath it, so
    // writing or removing the entry there fails.
    const QString unusable = m.Path(u"data"_qs);
    WriteAll(unusable, "a file where the data folder should be");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", unusable.toUtf8());
    ModalAnswerer<TfrmOptions> answers;
    answers.Then([&](TfrmOptions *dialog) {
      dialog->ui()->cbRegisterProjectFile->setChecked(registerFile);
      dialog->ui()->cbConfirmProgramExit->setChecked(true);
      dialog->ui()->cmdOK->click();
    });
    m.ui()->actToolsOptions->trigger();
    // Restored before any comparison that could end the test early, so later tests find their data
    // folder again.
    qputenv("XDG_DATA_HOME", dataHome);
    QCOMPARE(answers.Shown, 1);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m.W.Options().optConfirmProgramExit);
    // A second storage reads the file from disk, so what follows shows what was saved and not what
    // the window holds in memory.
    TAppXMLFileStorage stored;
    stored.SetFileName(TDMShared::OptionsFileName());
    stored.Reload();
    QCOMPARE(stored.ReadString(u"Confirmation\\Program\\Exit"_qs, QString()), u"TRUE"_qs);
    // The default is the opposite of the expected value, so a missing key fails the comparison and
    // cannot pass for a stored one.
    QCOMPARE(stored.ReadBoolean(u"SystemIntegration\\RegisterProjectFile"_qs, !registerFile),
             registerFile);
    QCOMPARE(m.Boxes.Requests.size(), size_t(1));
    const QString shown = m.Boxes.Requests.at(0).Text;
    // The message comes first, then an empty line and the reason, which has to name the path that
    // could not be used.
    QVERIFY2(shown.startsWith(message + u"\n\n"_qs) && shown.contains(unusable), qPrintable(shown));
    QCOMPARE(m.Boxes.Requests.at(0).Icon, Platform::TMsgIcon::Error);
  }

  // Start-up renews the association when both options ask for it.
  void startUpRenewsRegistration_data() {
    QTest::addColumn<bool>("registerFile");
    QTest::addColumn<bool>("check");
    QTest::newRow("both") << true << true;
    QTest::newRow("no check") << true << false;
    QTest::newRow("not registered") << false << true;
  }
  void startUpRenewsRegistration() {
    QFETCH(bool, registerFile);
    QFETCH(bool, check);
    MainWindowKit m({.SharedModule = true, .Show = false});
    TfrmMain &window = m.W;
    QVERIFY(window.LoadOptions());
    window.Options().optRegisterProjectFile = registerFile;
    window.Options().optCheckFileRegistrationOnStartUp = check;
    // Puts the two options into the file as well, so file and memory agree when StartUp() runs.
    window.SaveOptions(false);
    window.StartUp({});
    // init() removed the entry, so if it exists now, StartUp() made it. This is expected in the
    // first row alone, where both options are true.
    QCOMPARE(QFileInfo::exists(ProjectEntry()), registerFile && check);
  }
};

// Provides main() with a QApplication, which widgets need, and runs the class. The .moc file is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its generated code
// in the same unit.
QTEST_MAIN(tst_frmOptions)
#include "tst_frmOptions.moc"
