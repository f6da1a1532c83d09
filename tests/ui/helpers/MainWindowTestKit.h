#pragma once
// The fixtures the window tests are built on. WindowSurroundings is what any window under test
// needs around it; MainWindowKit adds the main window, made as the program block makes it, and
// the project it works on in the test's own folder. What differs from one test file to the next
// is chosen in MainWindowSetup, never by a fixture of the file's own.
#include "ScriptedBoxes.h"
#include "TestClock.h"
#include "TestFiles.h"
#include "WindowStandIns.h"
#include "u_Application.h"
#include "u_DMShared.h"
#include "u_Field.h"
#include "u_Files.h"
#include "u_frmFieldDetails.h"
#include "u_frmFileError.h"
#include "u_frmMain.h"
#include "ui_frmMain.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

// The moment the tests' clock stands at until a test moves it.
inline const TDateTime T0 = DateTime::EncodeDateTime(2030, 10, 11, 10, 0, 0, 0);

// --- files on disk ----------------------------------------------------------------------------

// Write-protects a file, or lifts the protection again.
inline void SetWritable(const QString &fileName, bool writable) {
  QFileDevice::Permissions p =
      QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  if (writable)
    p |= QFileDevice::WriteOwner;
  QVERIFY(QFile::setPermissions(fileName, p));
}

inline QStringList Descriptions(const TQvFields *fields) {
  QStringList result;
  for (int i = 0; i < fields->Count(); ++i)
    result << fields->Items(i)->Description();
  return result;
}

// The descriptions of a project's events, read from its files without the window.
inline QStringList DescriptionsOnDisk(const QString &projectFileName) {
  TQvFiles files;
  files.LoadFromFile(projectFileName);
  return Descriptions(files.Fields());
}

// The descriptions of one database file's events, read without a project.
inline QStringList DatabaseDescriptionsOnDisk(const QString &databaseFileName) {
  TQvFiles files;
  files.Add()->LoadFromFile(databaseFileName);
  return Descriptions(files.Fields());
}

// --- events of a shape ---------------------------------------------------------------------

// Makes the event repeat with no end, every number periods of the type.
inline TQvField *RepeatForEver(TQvField *field, int number, TQvFieldPeriodType type) {
  field->SetRepetitionPeriodType(type);
  field->SetRepetitionPeriodNumber(number);
  field->SetRepetitionEndType(qvfretPermanent);
  field->SetRepetitionActive(true);
  return field;
}

// Makes the event expire the given number of hours after its task time.
inline TQvField *ExpireAfterHours(TQvField *field, int hours) {
  field->SetAfterType(qvfatRelative);
  field->SetAfterRelativeNumber(hours);
  field->SetAfterRelativeType(qvfptHours);
  field->SetAfterActive(true);
  return field;
}

// --- the fixtures ----------------------------------------------------------------------------

// What surrounds any window under test: the clock standing at T0, message boxes answered from a
// script (then with the given answer), file dialogs answered from a script, the log kept, and
// a folder of the test's own for its files.
struct WindowSurroundings {
  explicit WindowSurroundings(Platform::TMsgResult boxAnswer = Platform::TMsgResult::OK)
      : Boxes(boxAnswer) {}
  WindowSurroundings(const WindowSurroundings &) = delete;
  WindowSurroundings &operator=(const WindowSurroundings &) = delete;

  QString Path(const QString &name) const { return Dir.filePath(name); }

  TestClock Clock{T0};
  ScriptedBoxes Boxes;
  ScriptedFileDialogs Dialogs;
  LogCapture Log;
  QTemporaryDir Dir;
};

// How a test wants its main window. The defaults: shown, over no project, with the options
// built into the program and no options file, which the window then never touches.
struct MainWindowSetup {
  // What a box that no test scripted answers.
  Platform::TMsgResult BoxAnswer = Platform::TMsgResult::OK;
  // The shared module, made after the window as the program block makes it. It brings the
  // options file of the test's configuration folder, which is there only while the window is.
  bool SharedModule = false;
  // The options file read before the window shows, as a start-up reads it; it needs a shared
  // module, this one's or one the test keeps over several windows.
  bool ReadOptions = false;
  // What the test's window needs of the options, set before it shows.
  std::function<void(TMainOptions &)> Options = nullptr;
  // The project "p.klp" with the database "db.kld", written before the window shows.
  bool OpenProject = false;
  // Shown, its first refresh run; off for a window whose start-up the test runs itself, or
  // which it places before it shows.
  bool Show = true;
};

// The main window with its surroundings: a file error dialog is answered from FileErrors'
// script; each file dialog notes the window's lock count and whether its tray menu was shut
// meanwhile.
struct MainWindowKit : WindowSurroundings {
  explicit MainWindowKit(const MainWindowSetup &setup = {}) : WindowSurroundings(setup.BoxAnswer) {
    Dialogs.WhileOpen = [this] {
      LocksWhileDialogOpen << W.LockCount();
      TrayMenuBlockedWhileDialogOpen << W.Tray()->OnContextPopup();
    };
    if (setup.SharedModule) {
      QFile::remove(TDMShared::OptionsFileName());
      Shared = std::make_unique<TDMShared>();
    }
    if (setup.ReadOptions)
      W.LoadOptions();
    if (setup.Options)
      setup.Options(W.Options());
    if (setup.OpenProject)
      NewProject();
    if (setup.Show) {
      W.show();
      Settle();
    }
  }
  ~MainWindowKit() {
    W.FieldDetailsList()->Clear();
    if (Shared)
      QFile::remove(TDMShared::OptionsFileName());
  }

  Ui::frmMain *ui() const { return W.ui(); }
  QString ProjectFile() const { return Path(u"p.klp"_qs); }
  QStringList OnDisk() const { return DescriptionsOnDisk(ProjectFile()); }

  // Lets the pending refresh run and frees the pop-ups released on the way.
  void Settle() {
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void Refresh() {
    W.Refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A project written to disk with one database, or none when database is empty; either may
  // lie in a subfolder.
  void NewProject(const QString &project = u"p.klp"_qs, const QString &database = u"db.kld"_qs) {
    QDir().mkpath(QFileInfo(Path(project)).absolutePath());
    W.Files()->SetFileName(Path(project));
    if (!database.isEmpty())
      AddDatabase(database);
    W.Post(false);
  }
  TQvFile *AddDatabase(const QString &name) {
    TQvFile *file = W.Files()->Add();
    file->SetFileName(Path(name));
    return file;
  }
  // An event of the first database, in memory until the next save.
  TQvField *AddEvent(TDateTime taskTime, const QString &description,
                     const QString &cathegory = u"Nákup"_qs, bool autoShow = false) {
    TQvField *field = W.GetFields()->Add();
    field->SetFileID(W.Files()->Items(0)->ID());
    field->SetCathegory(cathegory);
    field->SetDescription(description);
    field->SetAutoShowDetails(autoShow);
    field->SetTaskTime(taskTime);
    return field;
  }

  // The event list's descriptions, in the list's order.
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < ui()->lwFields->topLevelItemCount(); ++i)
      rows << ui()->lwFields->topLevelItem(i)->text(3);
    return rows;
  }
  QTreeWidgetItem *RowOf(const QString &description) const {
    const auto found = ui()->lwFields->findItems(description, Qt::MatchExactly, 3);
    return found.isEmpty() ? nullptr : found.first();
  }
  // The described event's row as the only one selected.
  void Select(const QString &description) {
    QTreeWidgetItem *row = RowOf(description);
    QVERIFY(row);
    ui()->lwFields->clearSelection();
    row->setSelected(true);
  }
  QString InfoBar() const {
    return ui()->pnlInfoBar->isHidden() ? QString() : ui()->txtInfoBar->Caption();
  }
  // The event's pop-up while it is shown.
  TfrmFieldDetails *Popup(const TQvField *field) const {
    TfrmFieldDetails *popup = W.FieldDetailsList()->FindByFieldID(field->ID());
    return popup && popup->isVisible() ? popup : nullptr;
  }

  ModalAnswerer<TfrmFileError> FileErrors;
  TfrmMain W;
  std::unique_ptr<TDMShared> Shared;
  QList<int> LocksWhileDialogOpen;
  QList<bool> TrayMenuBlockedWhileDialogOpen;
};

// A test program run under the program's own application object rather than Qt Test's plain
// one: an error that escapes an event handler reaches the error report as it does in a run,
// instead of ending the test.
#define OSTRIX_TEST_MAIN_IN_PROGRAM_APPLICATION(TestObject)                                        \
  int main(int argc, char *argv[]) {                                                               \
    TOstrixApplication app(argc, argv);                                                            \
    app.setAttribute(Qt::AA_Use96Dpi, true);                                                       \
    TestObject tc;                                                                                 \
    QTEST_SET_MAIN_SOURCE_PATH                                                                     \
    return QTest::qExec(&tc, argc, argv);                                                          \
  }
