// The CSV export writes each record once, so its time grows with the number of events; the
// 2.x import likewise. Both against a plain write of the same bytes as the floor, the export also
// against the same write synced: it replaces its file only once the new one is on disk.
#include "BenchSupport.h"
#include "StorageData.h"

#include "u_AnsiText.h"
#include "u_Files.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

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

struct TPrepared {
  explicit TPrepared(int events)
      : Project(GenerateProject(events)), Version20(Dir.filePath("old.txt")) {
    const QString csv = Dir.filePath("out.csv");
    Project->GetItem(0)->SaveToFileCSV(csv);
    Csv = ReadAll(csv);
    PlainWrite(Version20, Version20Bytes(events));
  }

  QTemporaryDir Dir;
  std::unique_ptr<TQvFiles> Project;
  QByteArray Csv;
  QString Version20;
};

void BM_ExportCSV(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  const QString name = p.Dir.filePath("export.csv");
  for (auto _ : state)
    p.Project->GetItem(0)->SaveToFileCSV(name);
  Finish(state);
}

void PlainWriteOfCSV(benchmark::State &state, const char *fileName, bool sync) {
  TPrepared &p = Prepared<TPrepared>(state);
  const QString name = p.Dir.filePath(fileName);
  for (auto _ : state)
    PlainWrite(name, p.Csv, sync);
  Finish(state);
}

void BM_PlainWriteOfCSV(benchmark::State &state) {
  PlainWriteOfCSV(state, "plain.csv", false);
}

void BM_PlainWriteOfCSVSynced(benchmark::State &state) {
  PlainWriteOfCSV(state, "synced.csv", true);
}

void BM_ImportVersion20(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  TQvFiles project;
  TQvFile *database = project.Add();
  for (auto _ : state)
    database->LoadFromFileVersion20(p.Version20);
  Finish(state);
}

BENCHMARK(BM_ExportCSV)->Apply(OverEventCounts);
BENCHMARK(BM_PlainWriteOfCSV)->Apply(OverEventCounts);
BENCHMARK(BM_PlainWriteOfCSVSynced)->Apply(OverEventCounts);
BENCHMARK(BM_ImportVersion20)->Apply(OverEventCounts);

} // namespace

BENCHMARK_MAIN();
