#pragma once
// The module every window shares: the options file, the reminder sound, the shared pictures,
// the Help and Edit actions of the menus and tool bars, and the hand-over of the timer lock and
// of log entries. Made once, right after the main window, and kept for the whole run.
#include "u_AppStorage.h"
#include "u_Log.h"

#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>

class QAction;
class QWidget;
namespace Platform {
class TWavePlayer;
}

class TDMShared : public QObject {
  Q_OBJECT
public:
  // Roles of the shared pictures, by index.
  enum TImageIndex : int {
    imgCopy = 0,
    imgPaste = 1,
    imgUndo = 2,
    imgConfirm = 3,
    imgSave = 4,
    imgCut = 5,
    imgNew = 6,
    imgOpen = 7,
    imgDelete = 8,
    imgAdd = 9,
    imgCancel = 10,
    imgDuplicate = 11,
    imgEdit = 12,
    imgSelectAll = 13,
    imgUnselectAll = 14,
    imgInfo = 15,
    imgUnassigned = 16,
    ImageCount = 17,
  };

  // The years the about box names.
  static constexpr const char *CopyrightYears = "2003-2025";

  explicit TDMShared(QObject *AParent = nullptr);
  ~TDMShared() override;

  // "<config folder>/Velkoran/Quorvan Kolibrant/<program file name>.Options.xml". Raises
  // Exception when the desktop names no configuration folder.
  static QString OptionsFileName();
  // The options file's storage; its file name is empty when no folder could be found, and the
  // options then read as defaults and are never written.
  TAppXMLFileStorage *AppOptions() { return &FAppOptionsXML; }

  // The picture of a role; an empty icon for the unassigned role or an index outside the list.
  QIcon Image(int AIndex) const;
  // The pictures are the bundled ones until this takes the desktop theme's in their place, once,
  // and tells ImagesChanged. Looking the theme up keeps the thread busy for a while, so the
  // start-up leaves it until the window first shows its counts.
  void UseThemeImages();
  bool UsesThemeImages() const { return FUsesThemeImages; }

  // Plays the reminder sound once in the background when Enabled. True when switched off or
  // started; false for an empty or unreadable file.
  bool PlaySound(const QString &FileName, bool Enabled);
  const Platform::TWavePlayer &wPlayer() const { return *FwPlayer; }

  // Raises (true) or lowers (false) the main window's timer lock through OnLockTimers.
  void LockTimers(bool LockIt);
  std::function<void(bool)> OnLockTimers;

  // The log entry point of the model, forwarded to the log.
  static void LogAdd(const QString &Module, const QString &Location, const QString &Text) {
    ::LogAdd(Module, Location, Text);
  }
  template <typename T>
  static decltype(auto) LogAdd(const QString &Module, const QString &Location, const QString &Text,
                               const T &Value) {
    return ::LogAdd(Module, Location, Text, Value);
  }

  void actHelpContentsExecute();
  void actHelpAutoCheckUpdateExecute();
  void actHelpVisitWWWExecute();
  void actHelpIssueTrackerExecute();
  void actHelpForumExecute();
  void actHelpDonationExecute();
  // The about box, with the main window's timers held still while it is open.
  void actHelpAboutExecute();

  // The actions of ActionList1, in declaration order.
  QAction *actHelpAutoCheckUpdate;
  QAction *actHelpIssueTracker;
  QAction *actHelpContents;
  QAction *actHelpVisitWWW;
  QAction *actHelpAbout;
  QAction *miEditUndo;
  QAction *miEditCut;
  QAction *miEditCopy;
  QAction *miEditPaste;
  QAction *miEditSelectAll;
  QAction *actHelpForum;
  QAction *actHelpDonation;
  QList<QAction *> ActionList1() const;

  // The text box the Edit actions act on, or none.
  QWidget *EditTarget() const { return FEditTarget; }

signals:
  void ImagesChanged();

private:
  void DataModuleCreate();
  void CreateImages();
  void CreateHelpActions();
  void CreateEditActions();
  QAction *NewAction(const QString &ACaption, const QString &AHint, const QString &ACategory);
  void FocusChanged(QWidget *AOld, QWidget *ANow);
  void SetEditTarget(QWidget *ATarget);
  void WatchEditTarget(QWidget *ATarget);
  void UpdateEditActions();
  void RunOnEditTarget(const char *AMethod);

  TAppXMLFileStorage FAppOptionsXML;
  QVector<QIcon> FImages1;
  bool FUsesThemeImages = false;
  Platform::TWavePlayer *FwPlayer;
  QPointer<QWidget> FEditTarget;
  QList<QMetaObject::Connection> FEditTargetConnections;
};

// The one module of the run, or none before it is made and after it is gone.
extern TDMShared *DMShared;
