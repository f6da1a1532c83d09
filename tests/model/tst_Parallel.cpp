// Sorting on several threads gives exactly what sorting on one does: the order of equal keys is
// kept through the runs and through every round of merges. Work that fills the heap keeps all it
// allocated through the large pages, their end and the return of the free memory. Touching the
// pages of a fresh block writes inside the block only.
#include "u_Parallel.h"

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class tst_Parallel : public QObject {
  Q_OBJECT

private slots:
  // As the program starts.
  void initTestCase() {
    Parallel::GrowHeapsInLargeSteps();
    Parallel::StartHelpers();
  }

  void everyPieceOnceOnANumberedThread_data() {
    QTest::addColumn<int>("callers");
    QTest::addColumn<bool>("nested");
    QTest::newRow("one caller") << 1 << false;
    QTest::newRow("work that calls it again") << 1 << true;
    QTest::newRow("callers side by side") << 4 << false;
    QTest::newRow("side by side, nested") << 3 << true;
  }
  // The waiting helpers serve one call at a time: a call made meanwhile, from another thread or
  // from the work itself, runs on threads of its own, and none waits for another.
  void everyPieceOnceOnANumberedThread() {
    QFETCH(int, callers);
    QFETCH(bool, nested);
    constexpr size_t pieces = 200;
    constexpr size_t inner = 30;
    constexpr int threads = 4;
    constexpr int rounds = 50;
    std::vector<std::vector<std::atomic<int>>> runs(static_cast<size_t>(callers));
    std::atomic<bool> numbered{true};
    const auto check = [&numbered](size_t thread, size_t count) {
      if (thread >= Parallel::ThreadCount(count, threads))
        numbered = false;
    };
    {
      std::vector<std::jthread> started;
      for (int c = 0; c < callers; ++c) {
        runs[static_cast<size_t>(c)] = std::vector<std::atomic<int>>(pieces);
        started.emplace_back([&, c] {
          for (int round = 0; round < rounds; ++round)
            Parallel::ForEach(pieces, threads, [&](size_t piece, size_t thread) {
              check(thread, pieces);
              ++runs[static_cast<size_t>(c)][piece];
              if (nested && piece % 50 == 0)
                Parallel::ForEach(inner, threads,
                                  [&](size_t, size_t innerThread) { check(innerThread, inner); });
            });
        });
      }
    }
    QVERIFY(numbered);
    for (const std::vector<std::atomic<int>> &caller : runs)
      for (const std::atomic<int> &ran : caller)
        QCOMPARE(ran.load(), rounds);
  }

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

  void fillingWorkKeepsWhatItAllocated_data() {
    QTest::addColumn<int>("threads");
    QTest::newRow("on the calling thread alone") << 1;
    QTest::newRow("three threads") << 3;
    QTest::newRow("more threads than pieces") << 64;
  }
  // Two loads one after the other (the second on the heaps the first left), each piece keeping
  // thousands of blocks of its own text, as events are kept; the texts are read back after each
  // load and again after the free memory went back, while the blocks that held the heaps' large
  // pages were freed.
  void fillingWorkKeepsWhatItAllocated() {
    QFETCH(int, threads);
    constexpr size_t pieces = 24;
    constexpr int perPiece = 3000;
    const auto textOf = [](size_t load, size_t piece, int i) {
      return std::to_string(load) + "/" + std::to_string(piece) + "/" + std::to_string(i) +
             std::string(40, static_cast<char>('a' + (piece + static_cast<size_t>(i)) % 26));
    };
    std::vector<std::vector<std::unique_ptr<std::string>>> kept[2];
    const auto intact = [&](size_t loads) {
      for (size_t load = 0; load < loads; ++load)
        for (size_t piece = 0; piece < pieces; ++piece)
          for (int i = 0; i < perPiece; ++i)
            if (*kept[load][piece][static_cast<size_t>(i)] != textOf(load, piece, i))
              return false;
      return true;
    };
    for (size_t load = 0; load < 2; ++load) {
      kept[load].resize(pieces);
      Parallel::ForEach(
          pieces, threads,
          [&](size_t piece, size_t) {
            for (int i = 0; i < perPiece; ++i)
              kept[load][piece].push_back(std::make_unique<std::string>(textOf(load, piece, i)));
          },
          Parallel::THeapUse::Filling);
      QVERIFY(intact(load + 1));
      Parallel::ReturnFreeMemory();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    QVERIFY(intact(2));
  }

  void fillingWorkPassesOnItsFault() {
    bool thrown = false;
    try {
      Parallel::ForEach(
          40, 4,
          [](size_t piece, size_t) {
            auto keep = std::make_unique<std::string>(1000, 'x');
            if (piece == 17)
              throw std::runtime_error("piece 17");
          },
          Parallel::THeapUse::Filling);
    } catch (const std::runtime_error &e) {
      thrown = std::string(e.what()) == "piece 17";
    }
    QVERIFY(thrown);
  }

  // Every page the block lies on is touched, and nothing outside the block.
  void faultInTouchesTheBlockOnly_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("bytes");
    QTest::newRow("nothing") << 5 << 0;
    QTest::newRow("one byte at a page's end") << 4095 << 1;
    QTest::newRow("two bytes across a page's end") << 4095 << 2;
    QTest::newRow("whole pages") << 0 << 3 * 4096;
    QTest::newRow("many pages, both ends within a page") << 100 << 200 * 4096 + 5;
  }
  void faultInTouchesTheBlockOnly() {
    QFETCH(int, offset);
    QFETCH(int, bytes);
    constexpr size_t Page = 4096;
    const size_t size = 203 * Page;
    std::unique_ptr<char, decltype(&std::free)> area(
        static_cast<char *>(std::aligned_alloc(Page, size)), &std::free);
    char *base = area.get();
    std::fill(base, base + size, '\xAA');
    char *block = base + Page + static_cast<size_t>(offset);
    Parallel::FaultIn(block, static_cast<size_t>(bytes));
    QVERIFY(std::all_of(base, block, [](char c) { return c == '\xAA'; }));
    QVERIFY(std::all_of(block + bytes, base + size, [](char c) { return c == '\xAA'; }));
    for (char *page = base; page < base + size; page += Page) {
      const char *from = std::max(page, block);
      const bool onTheBlock = from < std::min(page + Page, block + bytes);
      QCOMPARE(onTheBlock && *from == 0, onTheBlock);
    }
  }

  // The elements a vector holds stay; those added are value-initialised.
  void resizeFreshKeepsTheElements() {
    std::vector<int> items(1000, 7);
    Parallel::ResizeFresh(items, 100000);
    QCOMPARE(items.size(), size_t(100000));
    QVERIFY(std::all_of(items.begin(), items.begin() + 1000, [](int i) { return i == 7; }));
    QVERIFY(std::all_of(items.begin() + 1000, items.end(), [](int i) { return i == 0; }));
    Parallel::ResizeFresh(items, 10);
    QCOMPARE(items, std::vector<int>(10, 7));
  }
};

QTEST_GUILESS_MAIN(tst_Parallel)
#include "tst_Parallel.moc"
