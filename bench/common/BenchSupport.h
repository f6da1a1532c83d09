#pragma once
// Small pieces every benchmark program shares.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>
#include <unistd.h>

// Reports the run's size for the complexity fit and the events per second.
inline void Finish(benchmark::State &state) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

inline QByteArray ReadAll(const QString &fileName) {
  QFile file(fileName);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// The floor a writer is measured against: the same bytes in one plain write; synced, the floor
// of a writer that makes sure its file is whole on disk before it replaces the old one.
inline void PlainWrite(const QString &fileName, const QByteArray &bytes, bool sync = false) {
  QFile file(fileName);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
  file.flush();
  if (sync)
    ::fsync(file.handle());
}
