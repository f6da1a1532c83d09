#pragma once
// Small pieces every benchmark program shares.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>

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

// The floor a writer is measured against: the same bytes in one plain write.
inline void PlainWrite(const QString &fileName, const QByteArray &bytes) {
  QFile file(fileName);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
}
