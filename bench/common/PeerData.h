#pragma once
// The same reminders written for this program (a project with one database) and for Remind, so
// both load the same work: in turn a one-time event with a 15-minute warning, a daily one with a
// 30-minute warning, a monthly and a yearly one, spread over the year that begins on the given
// day, with Czech descriptions.
#include <QDate>
#include <QString>

struct TPeerFiles {
  QString Project;
  QString Database;
  QString Remind;
};

TPeerFiles WritePeerFiles(const QString &folder, int events, QDate from);
