// The benchmark table's format and order, and screenshot names that never overwrite.
#include <set>

#include <gtest/gtest.h>

#include "app/BenchmarkTable.h"
#include "app/ScreenshotName.h"

// Rows are sorted by descending mean. A mode without samples shows 0.00 for both columns and sorts
// last. For 0..119, 0.95 × 120 = 114 picks the 95 % value.
TEST(BenchmarkTable, SortedByMeanWithPercentile) {
    std::vector<float> slow;
    for (int i = 0; i < 120; ++i) slow.push_back(float(i));  // mean 59.5, p95 = sample 114
    const std::string table =
        formatBenchmarkTable(320, 180, {{0, "Neon-Spektrum", {1.0f, 3.0f}}, {7, "Welle", slow}, {3, "Leer", {}}});
    EXPECT_EQ(table,
              "GPU-Zeit je Modus bei 320x180 (ms, Mittel / 95 %):\n"
              "   7   59.50  114.00  Welle\n"
              "   0    2.00    3.00  Neon-Spektrum\n"
              "   3    0.00    0.00  Leer\n");
}

TEST(BenchmarkTable, StageLinesAreMeansAndSkipModesWithoutSamples) {
    // The stage times are sums over 2 samples: 4, 1, 2 and 6 become 2.00, 0.50, 1.00 and 3.00 ms.
    // 1.44 / 2 gives 72 %. A mode without samples prints no line.
    ModeTiming measured{1, "Lumo", {}, {4.0, 1.0, 2.0, 6.0}, 1.44, 2};  // at 72 % on average
    ModeTiming unmeasured{2, "Welle", {}, {}, 0, 0};
    const std::vector<std::string> lines = formatStageLines({measured, unmeasured});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Stufen Lumo: Modus 2.00 ms, Nachleuchten 0.50 ms, Bloom 1.00 ms, Komposit 3.00 ms, Auflösung 72 %");
}

TEST(ScreenshotName, AddsCounterInsteadOfOverwriting) {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so the name shows the year plus 1900 and the
    // month plus one.
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 3;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    std::set<std::filesystem::path> existing;
    auto exists = [&](const std::filesystem::path& p) { return existing.count(p) > 0; };
    // The exists callback stands in for the file system. The first taken name gets " (2)", then "
    // (3)", before the extension.
    const auto first = screenshotPathFor("/pics", time, exists);
    EXPECT_EQ(first, "/pics/Pulsoria_2026-12-03_09-05-07.png");
    existing.insert(first);
    const auto second = screenshotPathFor("/pics", time, exists);
    EXPECT_EQ(second, "/pics/Pulsoria_2026-12-03_09-05-07 (2).png");
    existing.insert(second);
    EXPECT_EQ(screenshotPathFor("/pics", time, exists), "/pics/Pulsoria_2026-12-03_09-05-07 (3).png");
}
