#pragma once
// The import/export wizard: imports an older 2.x text database into a database file (a new
// one, or appended to an existing one) and exports a database file to CSV. The conversion
// happens in a scratch project of the wizard's own; the open project is touched only after
// the file is written: the new database is added to it when asked, and it is re-read from
// disk whenever one of its databases was written.
#include "HeldFiles.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class frmImportExport;
}
class QWidget;
class TFilenameEdit;
class TQvFile;
class TQvFiles;
class TfrmProgress;

enum TQvImportExportOperationMajor { qvieomNone = 0, qvieomImport = 1, qvieomExport = 2 };
enum TQvImportExportOperationFormat { qvieofNone = 0, qvieofVersion20 = 1, qvieofCSV = 2 };
enum TQvImportExportDestinationMethod { qviedmNone = 0, qviedmAppend = 1, qviedmOverwrite = 2 };

class TfrmImportExport : public QDialog {
  Q_OBJECT
public:
  explicit TfrmImportExport(QWidget *parent = nullptr);
  ~TfrmImportExport() override;

  // The open project of the main window; not owned. Fills the two lists of its databases.
  void SetFiles(TQvFiles *AFiles);
  // Asked before an import that ends in re-reading the open project, which drops whatever it
  // holds unsaved; false keeps the wizard on its page and writes nothing.
  void SetOnBeforeProjectReload(std::function<bool()> Hook) {
    FOnBeforeProjectReload = std::move(Hook);
  }
  void HandleProgressLockUI(bool NeedLock);
  // The scratch project's conversion database, created on first use.
  TQvFile *GetFileConv();

  // The wizard's buttons. A page handler that sets Stop has chosen the page itself (or keeps
  // the current one); otherwise the wizard moves on in page order.
  void NextButtonClick();
  void BackButtonClick();
  void FinishButtonClick();
  void StartButtonClick();

  void wpOperationNextButtonClick(bool &Stop);
  void wpImportSourceFileNextButtonClick(bool &Stop);
  void wpImportSourceFileBackButtonClick(bool &Stop);
  void wpImportDestinationFileBackButtonClick(bool &Stop);
  void wpImportDestinationFileFinishButtonClick(bool &Stop);
  void wpExportSourceFileNextButtonClick(bool &Stop);
  void wpExportSourceFileBackButtonClick(bool &Stop);
  void wpExportDestinationFileFinishButtonClick(bool &Stop);
  void pnlWizardFinishButtonClick();

  QWidget *ActivePage() const;
  void SetActivePage(QWidget *Page);

  TQvImportExportOperationMajor OperationMajor() const { return FOperationMajor; }
  TQvImportExportOperationFormat OperationFormat() const { return FOperationFormat; }
  const QString &SourceFileName() const { return FSourceFileName; }
  const QString &DestinationFileName() const { return FDestinationFileName; }
  TQvImportExportDestinationMethod DestinationMethod() const { return FDestinationMethod; }
  bool AddToProject() const { return FAddToProject; }
  TfrmProgress *frmProgress() const { return FfrmProgress; }
  // An import or export is under way: the wizard cannot be closed meanwhile.
  bool OperationRunning() const;
  void reject() override;
  TQvFiles *FilesConv() const { return FFilesConv.get(); }
  Ui::frmImportExport *ui() const { return FUi.get(); }

private:
  void FormCreate();
  void SetUpFileBoxes();
  void ConnectHandlers();
  void UpdateButtons();
  void SetFileFilters();
  QWidget *NeighbourPage(int Step) const;
  // Shows the message, focuses the control and returns false.
  bool Refuse(const QString &Message, QWidget *Control);
  // An existing file (not a folder) named in the box; else the message for its case.
  bool CheckExistingFile(TFilenameEdit *Box, const QString &EmptyMessage,
                         const QString &MissingMessage);
  // A name that reaches the open project's own file, or one of its databases other than Writes,
  // is refused like a missing choice.
  bool CheckNotProjectFile(const QString &FileName, const TQvFile *Writes, QWidget *Control);
  // The source of the run: no write of the run may reach it.
  Platform::THeldFile HeldSource() const;
  bool ChooseImportDestination();
  // False when the destination kept another program's version and nothing was imported.
  bool RunImport();
  void AppendDestination();
  bool IsInProject(const QString &FileName) const;
  void AddDestinationToProject();
  void RunExport();

  std::unique_ptr<Ui::frmImportExport> FUi;
  TQvImportExportOperationMajor FOperationMajor = qvieomNone;
  TQvImportExportOperationFormat FOperationFormat = qvieofNone;
  QString FSourceFileName;
  QString FDestinationFileName;
  TQvImportExportDestinationMethod FDestinationMethod = qviedmNone;
  bool FAddToProject = true;
  // The wizard's child: it stays above the wizard and goes with it.
  TfrmProgress *FfrmProgress = nullptr;
  TQvFiles *FFiles = nullptr;
  std::unique_ptr<TQvFiles> FFilesConv;
  std::function<bool()> FOnBeforeProjectReload;
};
