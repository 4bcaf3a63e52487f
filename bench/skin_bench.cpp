// Building the main window's shape from its skin: on the path of the first activation.
#include "skin/skin.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <clocale>

namespace {

QImage MainSkin() {
    QImage skin(QStringLiteral(":/assets/skin.png"));
    if (skin.isNull())
        throw std::runtime_error("the skin is not among the resources");
    return skin;
}

void BM_SkinRegion(benchmark::State& state) {
    const QImage skin = MainSkin();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::SkinRegion(skin));
    state.counters["pixels"] = double(skin.width()) * skin.height();
}
BENCHMARK(BM_SkinRegion)->Unit(benchmark::kMillisecond);

void BM_ApplySkin(benchmark::State& state) {
    const QImage skin = MainSkin();
    for (auto _ : state) {
        state.PauseTiming();
        orvane::SkinnedWindow window;
        window.resize(skin.size());
        state.ResumeTiming();
        window.setSkin(QStringLiteral(":/assets/skin.png"));
    }
}
BENCHMARK(BM_ApplySkin)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
