// The CSV export writes each record once, so its time grows with the number of events; the
// 2.x import likewise. Both against a plain write of the same bytes as the floor, the export also
// against the same write synced: it replaces its file only once the new one is on disk.
#include "BenchSupport.h"
#include "StorageData.h"

#include "u_AnsiText.h"
#include "u_Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

struct TPrepared {
  QTemporaryDir Dir;
  std::unique_ptr<TQvFiles> Project;
  QByteArray Csv;
  QString Version20;
};

QByteArray Version20Bytes(int events) {
  QByteArray bytes = "Ostrix|2.00\r\nbenchmark\r\n\r\n";
  for (int i = 0; i < events; ++i) {
    const QByteArray time = QByteArray::number(45000.0 + i / 100.0, 'f', 6);
    bytes += time + "\r\n" + time + "\r\nn\r\n15\r\nminutes\r\n3\r\n1\r\ndaily\r\n" +
             AnsiText::Encode(QStringLiteral("Událost č. %1: zavolat panu Čermákovi").arg(i)) +
             "\r\n";
  }
  return bytes;
}

TPrepared &Prepared(int events) {
  static std::map<int, std::unique_ptr<TPrepared>> cache;
  auto &slot = cache[events];
  if (!slot) {
    slot = std::make_unique<TPrepared>();
    slot->Project = GenerateProject(events);
    const QString csv = slot->Dir.filePath("out.csv");
    slot->Project->GetItem(0)->SaveToFileCSV(csv);
    slot->Csv = ReadAll(csv);
    slot->Version20 = slot->Dir.filePath("old.txt");
    QFile old(slot->Version20);
    old.open(QIODevice::WriteOnly);
    old.write(Version20Bytes(events));
  }
  return *slot;
}

void BM_ExportCSV(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  const QString name = p.Dir.filePath("export.csv");
  for (auto _ : state)
    p.Project->GetItem(0)->SaveToFileCSV(name);
  Finish(state);
}

void BM_PlainWriteOfCSV(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  const QString name = p.Dir.filePath("plain.csv");
  for (auto _ : state)
    PlainWrite(name, p.Csv);
  Finish(state);
}

void BM_PlainWriteOfCSVSynced(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  const QString name = p.Dir.filePath("synced.csv");
  for (auto _ : state)
    PlainWrite(name, p.Csv, true);
  Finish(state);
}

void BM_ImportVersion20(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  TQvFiles project;
  TQvFile *database = project.Add();
  for (auto _ : state)
    database->LoadFromFileVersion20(p.Version20);
  Finish(state);
}

#define IMPEXP_BENCHMARK(name)                                                                     \
  BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity()

IMPEXP_BENCHMARK(BM_ExportCSV);
IMPEXP_BENCHMARK(BM_PlainWriteOfCSV);
IMPEXP_BENCHMARK(BM_PlainWriteOfCSVSynced);
IMPEXP_BENCHMARK(BM_ImportVersion20);

} // namespace

BENCHMARK_MAIN();
