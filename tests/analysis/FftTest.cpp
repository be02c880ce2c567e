// Our FFT against a direct DFT, and its refusal of sizes that are not powers of two.
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/Fft.h"

namespace {

std::vector<std::complex<double>> directDft(const std::vector<float>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * M_PI * k * i / n);
        out[k] = sum;
    }
    return out;
}

class FftSizes : public testing::TestWithParam<int> {};

TEST_P(FftSizes, MatchesDirectDft) {
    const int n = GetParam();
    std::mt19937 random(n);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = uniform(random);
    Fft fft(n);
    std::vector<std::complex<float>> out(n / 2 + 1);
    fft.forward(x, out);
    const auto expected = directDft(x);
    // Error grows with log n; the scale of the values with sqrt n.
    const double tolerance = 2e-6 * std::sqrt(n) * std::log2(n);
    for (int k = 0; k <= n / 2; ++k) {
        ASSERT_NEAR(out[k].real(), expected[k].real(), tolerance) << "bin " << k;
        ASSERT_NEAR(out[k].imag(), expected[k].imag(), tolerance) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftSizes, testing::Values(4, 8, 16, 64, 512, 2048));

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
