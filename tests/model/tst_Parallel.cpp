// Sorting on several threads gives exactly what sorting on one does: the order of equal keys is
// kept through the runs and through every round of merges.
#include "u_Parallel.h"

#include <QTest>
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

class tst_Parallel : public QObject {
  Q_OBJECT

private slots:
  void stableSortAsOnOneThread_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("keys");
    const int run = static_cast<int>(Parallel::MinSortRun);
    QTest::newRow("empty") << 0 << 8 << 5;
    QTest::newRow("one") << 1 << 8 << 5;
    QTest::newRow("too short for a second thread") << 2 * run - 1 << 8 << 5;
    QTest::newRow("two runs") << 2 * run + 3 << 8 << 5;
    QTest::newRow("runs no power of two") << 11 * run + 7 << 3 << 40;
    QTest::newRow("as many runs as threads") << 11 * run + 7 << 8 << 3;
    QTest::newRow("all keys equal") << 9 * run << 8 << 1;
    QTest::newRow("one thread") << 9 * run << 1 << 7;
  }
  void stableSortAsOnOneThread() {
    QFETCH(int, count);
    QFETCH(int, threads);
    QFETCH(int, keys);
    std::mt19937 random(20240601);
    // The key and the place it came from.
    std::vector<std::pair<int, int>> items;
    for (int i = 0; i < count; ++i)
      items.emplace_back(static_cast<int>(random() % static_cast<unsigned>(keys)), i);
    const auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::vector<std::pair<int, int>> expected = items;
    std::stable_sort(expected.begin(), expected.end(), byKey);
    Parallel::StableSort(items.begin(), items.end(), byKey, threads);
    QVERIFY(items == expected);
  }
};

QTEST_GUILESS_MAIN(tst_Parallel)
#include "tst_Parallel.moc"
