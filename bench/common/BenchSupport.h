#pragma once
// Small pieces every benchmark program shares.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <unistd.h>

// The numbers of events a benchmark runs at, timed in milliseconds, its growth fitted.
inline void OverEventCounts(benchmark::internal::Benchmark *registered) {
  registered->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
}

// Reports the run's size for the complexity fit and the events per second.
inline void Finish(benchmark::State &state) {
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What the benchmarks of a program run over, made once for each number of events and kept for
// every run of that size.
template <typename T> std::map<int, std::unique_ptr<T>> &PreparedCache() {
  static std::map<int, std::unique_ptr<T>> cache;
  return cache;
}

// The prepared T for the run's number of events; T is made from that number.
template <typename T> T &Prepared(const benchmark::State &state) {
  const int events = static_cast<int>(state.range(0));
  std::unique_ptr<T> &slot = PreparedCache<T>()[events];
  if (!slot)
    slot = std::make_unique<T>(events);
  return *slot;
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
