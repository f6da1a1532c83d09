/*
 * Plays files through one QSoundEffect that is kept between plays. The running FLoadTimer marks a
 * pending load: Play starts it, and a ready or failed status or the time-out ends it.
 */
#include "WavePlayer.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace Platform {

TWavePlayer::TWavePlayer(QObject *AParent, int ALoadTimeoutMs) : QObject(AParent) {
  FLoadTimer.setSingleShot(true);
  FLoadTimer.setInterval(ALoadTimeoutMs);
  connect(&FLoadTimer, &QTimer::timeout, this, &TWavePlayer::GiveUp);
}

TWavePlayer::~TWavePlayer() = default;

bool TWavePlayer::Play(const QString &AFileName) {
  FFileName = AFileName;
  const QFileInfo info(AFileName);
  if (AFileName.isEmpty() || !info.isFile() || !info.isReadable())
    return false;
  if (!FEffect) {
    FEffect = new QSoundEffect(this);
    connect(FEffect, &QSoundEffect::statusChanged, this, &TWavePlayer::EffectStatusChanged);
  }
  const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
  if (FEffect->source() == source && FEffect->status() == QSoundEffect::Ready) {
    FEffect->play();
    return true;
  }
  FEffect->setSource(source);
  // Started before the status is looked at, since EffectStatusChanged ignores everything while the
  // timer is stopped. The direct call catches a status already settled within setSource.
  FLoadTimer.start();
  EffectStatusChanged();
  return true;
}

void TWavePlayer::EffectStatusChanged() {
  if (!FLoadTimer.isActive())
    return;
  switch (FEffect->status()) {
  case QSoundEffect::Ready:
    FLoadTimer.stop();
    FEffect->play();
    break;
  case QSoundEffect::Error:
    GiveUp();
    break;
  default:
    break;
  }
}

void TWavePlayer::GiveUp() {
  // Stopped first, so status changes caused by clearing the source are ignored.
  FLoadTimer.stop();
  FEffect->stop();
  // A later play of the same file loads it afresh.
  FEffect->setSource(QUrl());
}

} // namespace Platform
