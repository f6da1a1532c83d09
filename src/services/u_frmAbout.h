#pragma once
// The about box: the program's title and version on a dark band with its icon, the copyright,
// the web and mail links and a notice. Its texts come from two built-in language tables (0
// Czech, 1 English) and can then be changed one by one before RedrawAboutInfo shows them.
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class frmAbout;
}

struct TAboutInfo {
  QString Title;
  QString Version;
  QString Copyright;
  QString AllRightsReserved;
  QString URLUser;    // the visible text of the web link
  QString URLProgram; // the target of the web link
  QString Email;
  QString Warning;
  QString OK;
  QString FormTitle;
  QString BottomInfo;
};

class TfrmAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAbout(QWidget *AParent = nullptr);
  ~TfrmAbout() override;

  // Fills the texts from the tables of a language (0 Czech, 1 English) and redraws; any other
  // value changes nothing.
  void SetLang(int LangID);
  // Sets or changes one text by its exact field name ("Title", "Version_Add", "Copyright_Year",
  // ...); an unknown name changes nothing. Does not redraw.
  void SetField(const QString &Field, const QString &Text);
  void RedrawAboutInfo();
  // Draws the application icon; with Transparent the dark band shows around it.
  void SetIconTransparent(bool Transparent);

  const TAboutInfo &AboutInfo() const { return FAboutInfo; }
  int AktLang() const { return FAktLang; }

  // A character typed on the OK button.
  void cmdOKKeyPress(QChar Key);

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void FormCreate();
  // Only web addresses open from the web link.
  void lblURLClick(QString &LinkURL, bool &CanHandleClick);

  std::unique_ptr<Ui::frmAbout> ui;
  TAboutInfo FAboutInfo;
  QString FEggBuffer;
  int FAktLang = 1;
};
