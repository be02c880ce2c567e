// Our 2048-point real FFT against FFTW (single precision, same size, same run); prints the ratio.
#include <chrono>
#include <complex>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "analysis/Fft.h"

namespace {

constexpr int kSize = 2048;

std::vector<float> randomInput() {
    // The fixed seed makes every call return the same 2048 samples in [-1, 1), so both transforms
    // in every benchmark here work on identical input.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(kSize);
    for (float& v : x) v = uniform(random);
    return x;
}

// FFTW's arrays and plan for the same transform.
struct FftwReal {
    // Members are initialised in declaration order, so both arrays exist before the plan is made
    // from them.
    float* in = fftwf_alloc_real(kSize);
    fftwf_complex* out = fftwf_alloc_complex(kSize / 2 + 1);
    // FFTW_MEASURE plans by running trial transforms on the arrays, which can overwrite `in`; that
    // is why the input is copied in only in the constructor body, after planning.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, in, out, FFTW_MEASURE);
    FftwReal() {
        const auto x = randomInput();
        std::copy(x.begin(), x.end(), in);
    }
    ~FftwReal() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
};

void BM_OurRealFft2048(benchmark::State& state) {
    Fft fft(kSize);
    const auto in = randomInput();
    // A real transform of 2048 points gives 2048 / 2 + 1 = 1025 non-redundant complex bins.
    std::vector<std::complex<float>> out(kSize / 2 + 1);
    for (auto _ : state) {
        fft.forward(in, out);
        benchmark::DoNotOptimize(out.data());
        // ClobberMemory makes the compiler treat all memory as read and written, so the transform
        // cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OurRealFft2048);

void BM_FftwRealFft2048(benchmark::State& state) {
    FftwReal fftw;
    for (auto _ : state) {
        // The plan is bound to `in` and `out` at planning time, so executing it needs no
        // arguments.
        fftwf_execute(fftw.plan);
        benchmark::DoNotOptimize(fftw.out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FftwRealFft2048);

// Both in alternating batches, so load on the machine hits them alike; ratio = ours / FFTW.
void BM_FftRatioAgainstFftw(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 2000;
    Fft fft(kSize);
    const auto in = randomInput();
    std::vector<std::complex<float>> out(kSize / 2 + 1);
    FftwReal fftw;
    double oursNs = 0.0, fftwNs = 0.0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            fft.forward(in, out);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        const auto b = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            fftwf_execute(fftw.plan);
            benchmark::DoNotOptimize(fftw.out);
            benchmark::ClobberMemory();
        }
        const auto c = Clock::now();
        // Each batch adds its mean per transform: a batch of 2000 taking 10 ms adds 5000 ns.
        oursNs += std::chrono::duration<double, std::nano>(b - a).count() / kBatch;
        fftwNs += std::chrono::duration<double, std::nano>(c - b).count() / kBatch;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = oursNs / runs;
    state.counters["fftw_ns"] = fftwNs / runs;
    // Both sums cover the same iterations, so the division count cancels: 6000 ns against 4000 ns
    // gives 1.5, meaning ours is slower.
    state.counters["ratio"] = oursNs / fftwNs;
}
// Each iteration runs 4000 transforms, hence milliseconds.
BENCHMARK(BM_FftRatioAgainstFftw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
