#pragma once
// Files a test puts on disk and reads back by itself, past the program's own readers and
// writers, for every test area.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>
#include <sys/resource.h>

// The whole file as a fresh read finds it; nothing when it cannot be read.
inline QByteArray ReadAll(const QString &fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts exactly these bytes in the file, making its folder first when there is none.
inline void WriteAll(const QString &fileName, const QByteArray &content) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(content), qint64(content.size()));
}

// A file that begins with these bytes and claims the size, without taking the disk space: the
// rest reads as zeros. False when the file system takes no file that large.
inline bool WriteSparse(const QString &fileName, const QByteArray &head, qint64 size) {
  WriteAll(fileName, head);
  QFile file(fileName);
  return file.open(QIODevice::ReadWrite) && file.resize(size);
}

// The most memory the process has held at once so far.
inline qint64 PeakResidentBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return qint64(usage.ru_maxrss) * 1024;
}
