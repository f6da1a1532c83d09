#pragma once
// The options dialog. It keeps nothing of its own: on every show it copies the main window's
// options into its controls, and on OK it copies them back, renews (or removes) the project file
// type's association and makes, keeps or removes the autostart entry. Writing the options file
// is the caller's business.
#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class frmOptions;
}
class QComboBox;
struct TMainOptions;

class TfrmOptions : public QDialog {
  Q_OBJECT
public:
  // AOptions are the main window's live options; AAppTitle is the plain application title the
  // window noted when it was created, which names the autostart entry.
  TfrmOptions(TMainOptions &AOptions, const QString &AAppTitle, QWidget *parent = nullptr);
  ~TfrmOptions() override;

  // Options to controls, and the autostart probe.
  void Refresh();
  // Controls to options, file type, autostart entry.
  void Post();

  // The entry that starts the program at login.
  QString AutostartFileName() const;

  void FillWindowStateList(QComboBox *List, int Value);
  int GetWindowStateValue(const QComboBox *List, int Default) const;
  void FillMinTypeList(int Value);
  int GetMinTypeValue() const;

  Ui::frmOptions *ui() const { return FUi.get(); }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormCreate();
  void FixSize();
  void SetUpTexts();
  void cmdOKClick();
  void cmdHelpClick();
  void lblWelcomeLinkClick(int LinkNumber, const QString &LinkText, const QString &LinkParam);
  void txtAutoCheckUpdateMinTypeChange();
  void txtSoundFileNameBrowse();
  void txtOpenProjectOnStartUpFileNameBrowse();
  void cmdSoundPlayClick();
  void PostFileRegistration();
  void PostAutostart();

  std::unique_ptr<Ui::frmOptions> FUi;
  TMainOptions &FOptions;
  QString FAppTitle;
  QStringList FAutoCheckUpdateMinTypeValues;
  QStringList FWindowStateValues;
};
