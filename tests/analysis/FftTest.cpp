// Our FFT against a direct DFT, and its refusal of sizes that are not powers of two.
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/Fft.h"

namespace {

// In double precision, with the exponentials from one table so the large sizes stay quick.
std::vector<std::complex<double>> directDft(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> roots(n);
    for (size_t i = 0; i < n; ++i) roots[i] = std::polar(1.0, -2.0 * M_PI * static_cast<double>(i) / n);
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * roots[k * i % n];
        out[k] = sum;
    }
    return out;
}

std::vector<float> randomSignal(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = uniform(random);
    return x;
}

void expectMatchesDirectDft(const std::vector<float>& x, const std::vector<std::complex<float>>& out) {
    const int n = static_cast<int>(x.size());
    const auto expected = directDft(x);
    // Error grows with log n; the scale of the values with sqrt n.
    const double tolerance = 2e-6 * std::sqrt(n) * std::log2(n);
    for (int k = 0; k <= n / 2; ++k) {
        ASSERT_NEAR(out[k].real(), expected[k].real(), tolerance) << "size " << n << " bin " << k;
        ASSERT_NEAR(out[k].imag(), expected[k].imag(), tolerance) << "size " << n << " bin " << k;
    }
}

class FftSizes : public testing::TestWithParam<int> {};

TEST_P(FftSizes, MatchesDirectDft) {
    const int n = GetParam();
    const auto x = randomSignal(n, n);
    Fft fft(n);
    std::vector<std::complex<float>> out(n / 2 + 1);
    fft.forward(x, out);
    expectMatchesDirectDft(x, out);
}

// The small sizes take the scalar path, 128 and up the vectorised one, with an odd (128, 512, 2048,
// 8192) or even (256, 1024, 4096) number of stages before the last pass.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftSizes,
                         testing::Values(4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192));

// The work arrays carry nothing from one call to the next, and a copy works on its own arrays.
TEST(Fft, RepeatedCallsAndCopiesStayExact) {
    for (int n : {64, 2048}) {
        Fft fft(n);
        std::vector<std::complex<float>> out(n / 2 + 1);
        const auto first = randomSignal(n, 1);
        const auto second = randomSignal(n, 2);
        fft.forward(first, out);
        fft.forward(second, out);
        expectMatchesDirectDft(second, out);

        Fft copy = fft;
        fft = Fft(4);  // the original's arrays are gone
        std::vector<std::complex<float>> copyOut(n / 2 + 1);
        copy.forward(first, copyOut);
        expectMatchesDirectDft(first, copyOut);
    }
}

TEST(Fft, SineLandsInItsBin) {
    constexpr int n = 2048;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::cos(2.0 * M_PI * 100.0 * i / n));
    Fft fft(n);
    std::vector<std::complex<float>> out(n / 2 + 1);
    fft.forward(x, out);
    EXPECT_NEAR(std::abs(out[100]), n / 2.0, 1e-2);
    EXPECT_LT(std::abs(out[99]), 1e-2);
    EXPECT_LT(std::abs(out[101]), 1e-2);
}

TEST(Fft, RejectsSizesThatAreNotPowersOfTwoFromFour) {
    for (int size : {3, 1000, 0, 1, 2, -4, 2047}) {
        try {
            Fft fft(size);
            ADD_FAILURE() << "size " << size << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "FFT-Größe muss Zweierpotenz ≥ 4 sein");
        }
    }
}

}  // namespace
