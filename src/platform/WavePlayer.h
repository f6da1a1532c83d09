#pragma once
// Plays a wave file (16-bit PCM) once, in the background. The file loads asynchronously; a
// file that does not become playable within the time-out is given up, so a stuck load never
// plays out of turn much later.
#include <QObject>
#include <QString>
#include <QTimer>

class QSoundEffect;

namespace Platform {

class TWavePlayer : public QObject {
  Q_OBJECT
public:
  static constexpr int DefaultLoadTimeoutMs = 5000;

  explicit TWavePlayer(QObject *AParent = nullptr, int ALoadTimeoutMs = DefaultLoadTimeoutMs);
  ~TWavePlayer() override;

  // Starts the file and returns at once. False when nothing could be started: an empty name, or
  // a file that does not exist or cannot be read. A file that turns out not to be a playable
  // wave stays silent.
  bool Play(const QString &AFileName);
  // The last file given to Play.
  const QString &FileName() const { return FFileName; }
  // True while a started file is still loading.
  bool Loading() const { return FLoadTimer.isActive(); }

private:
  void EffectStatusChanged();
  void GiveUp();

  QString FFileName;
  QSoundEffect *FEffect = nullptr; // made at the first play, so a silent run opens no audio
  QTimer FLoadTimer;
};

} // namespace Platform
