#pragma once
// The event editor: a modal dialog that adds a new event, edits one or stores a copy of one as a
// new event. It writes the controls back through the event's setters only when the user stores
// them; saving the changed files is left to the caller once the dialog has closed.
//
// The dialog never keeps a pointer to its event: the event is looked up by its ID whenever it is
// needed, because a refresh running inside one of the dialog's questions may delete it.
#include "u_Field.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class QComboBox;
class QDateEdit;
class QEvent;
class TQvFiles;
struct TMainOptions;
namespace Ui {
class frmEdit;
}

// Lets a date box take every date an event holds, years 1 to 9999: a box that cannot show a date
// would move it, and one whose date the event cannot hold would store another moment.
void SetEventDateRange(QDateEdit &ABox);

class TfrmEdit : public QDialog {
  Q_OBJECT
public:
  explicit TfrmEdit(QWidget *AOwner = nullptr);
  ~TfrmEdit() override;

  // The open project; not owned.
  TQvFiles *Files() const { return FFiles; }
  void SetFiles(TQvFiles *Value) { FFiles = Value; }
  // The run-time ID of the edited event; -1 for a new event.
  int FieldID() const { return FFieldID; }
  void SetFieldID(int Value) { FFieldID = Value; }
  // The project's events; none without a project.
  TQvFields *Fields() const;
  // The edited event; none in new mode or when the event no longer exists.
  TQvField *Field() const;
  // The options the dialog asks by; without them the main window's live options, and without a
  // main window those of a fresh options file.
  void SetOptions(const TMainOptions *Value) { FOptions = Value; }

  // Fills the lists and shows the event; in new mode FullUpdate false keeps the values shown
  // (a copy of another event), true shows the defaults of a new event.
  void Refresh(bool FullUpdate);
  // Stores the controls into the event, creating it first in new mode. False, with nothing
  // stored, when a time worked out from the values would leave the calendar (an error box names
  // it), the user declined a question about a date in the past or a database involved is
  // read-only.
  bool Post();

  // The period unit lists of every window.
  static void UpdatePeriodList(QComboBox *txtPeriod);
  static void SetPeriodListValue(QComboBox *txtPeriod, TQvFieldPeriodType Value);
  static TQvFieldPeriodType GetPeriodListValue(const QComboBox *txtPeriod);
  // Postpones the event's reminder by the periods from now, for the postpone buttons of every
  // window. A moment the calendar cannot hold is refused as the dialog refuses such times, with
  // an error box, and the event stays as it was: false.
  static bool RemindLater(TQvField *AField, int APeriodNumber, TQvFieldPeriodType APeriodType);

  // One entry of a period item list: "1=Pondělí" gives 1 and "Pondělí"; an entry without an
  // equals sign gives -1 and the whole entry.
  struct TPeriodItem {
    int Number = -1;
    QString Name;
    bool operator==(const TPeriodItem &Other) const = default;
  };
  static QList<TPeriodItem> ParsePeriodItems(const QString &AList);
  // The text before the first comma; AText keeps what follows that comma (nothing without one).
  static QString SplitFirst(QString &AText);

  void actFileOKExecute();
  void actFileCancelExecute();
  void actFileReloadExecute();
  void actFileSaveExecute();
  void actFileSaveAndNewExecute();
  void actFileSaveAsNewExecute();
  void actFileSaveAsNewCloseExecute();

  Ui::frmEdit *ui() const { return FUi.get(); }

protected:
  bool event(QEvent *e) override;

private:
  void FormCreate();
  void ConnectHandlers();
  void InstallSharedActions();
  void SetUpPeriodItemColumns();
  const TMainOptions &Options() const;
  void UpdateControls();
  void HighlightTab(QWidget *Page, bool On);
  bool IsReadOnly(bool CheckField, bool CheckSelected) const;
  void FillCathegories();
  void FillFiles();
  void SelectFileByID(int ID);
  int GetSelectedFileID() const;
  int FirstFileID() const;
  void FillPeriodItems();
  void SetPeriodItemsChecked(const TQvFieldPeriodItems &Items);
  TQvFieldPeriodItems GetPeriodItemsChecked() const;
  void ShowPeriodItems(const TQvFieldPeriodItems &Items);
  TQvFieldPeriodItems ShownPeriodItems() const;
  void ShowField(const TQvField &AField);
  void ShowNewDefaults();
  void ShowDescription(const QString &Text);
  QString ShownDescription() const;
  bool ConfirmPastDates() const;
  bool TimesFit(const TQvFieldValues &Values);
  TQvFieldValues ShownValues(const TQvField *AField) const;
  void cbRepetitionClick();
  void txtRepetitionPeriodTypeChange();

  std::unique_ptr<Ui::frmEdit> FUi;
  TQvFiles *FFiles = nullptr;
  int FFieldID = -1;
  const TMainOptions *FOptions = nullptr;
  // The controls are being filled: their change handlers wait for the final update.
  bool FRefreshing = false;
  // The description as stored and as the text box showed it: an untouched description is
  // stored back exactly, whatever line breaks it holds.
  QString FDescription;
  QString FDescriptionShown;
  // The period items as stored, and the period and the ticks the list showed them with: items
  // the list has no entry for (another period's, or numbers without a name) stay stored while
  // the user leaves the period and the ticks alone.
  TQvFieldPeriodItems FPeriodItems;
  TQvFieldPeriodItems FPeriodItemsShown;
  TQvFieldPeriodType FPeriodItemsType = qvfptNone;
};
