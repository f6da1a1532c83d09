/*
 * Turns each progress call into one line of text in a single list, so a test can compare the whole
 * sequence, its order included, with an expected QStringList. The start overloads share the prefix
 * "Init" and differ in how many positions follow the title.
 */
#pragma once
// A progress window stand-in that keeps every call as text, e.g. "Init:title:0", "Set:3", "Done".
#include "u_Progress.h"

#include <QStringList>

class ProgressRecorder : public TQvProgress {
public:
  void ProgressInit(const QString &ATitle) override { Calls << QStringLiteral("Init:") + ATitle; }
  void ProgressInit(const QString &ATitle, int APositionStart) override {
    Calls << QStringLiteral("Init:%1:%2").arg(ATitle).arg(APositionStart);
  }
  void ProgressInit(const QString &ATitle, int APositionStart, int APositionEnd) override {
    Calls << QStringLiteral("Init:%1:%2:%3").arg(ATitle).arg(APositionStart).arg(APositionEnd);
  }
  void ProgressSetEnd(int APositionEnd) override {
    Calls << QStringLiteral("SetEnd:%1").arg(APositionEnd);
  }
  void ProgressSet(int APosition) override { Calls << QStringLiteral("Set:%1").arg(APosition); }
  void ProgressDone() override { Calls << QStringLiteral("Done"); }

  QStringList Calls;
};
