// Putting the main window's skin on: on the path of the window's construction, before its first frame.
#include "branding/branding_check.h"
#include "branding/picture_table.h"
#include "skin/skin.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>

namespace {

const QString kSkin = QStringLiteral(":/assets/skin.png");

QImage MainSkin() {
    QImage skin(kSkin);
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

// The skin's PNG decoded once, as every picture is.
void BM_DecodeSkin(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage(kSkin));
}
BENCHMARK(BM_DecodeSkin)->Unit(benchmark::kMillisecond);

// The whole of it from the compiled-in file: decoded, shaped and made the window's picture.
void BM_ApplySkin(benchmark::State& state) {
    const QImage skin = MainSkin();
    for (auto _ : state) {
        state.PauseTiming();
        orvane::SkinnedWindow window;
        window.resize(skin.size());
        state.ResumeTiming();
        window.setSkin(kSkin);
    }
}
BENCHMARK(BM_ApplySkin)->Unit(benchmark::kMillisecond);

// A skin already decoded (an operator's branding, read and checked at start): shape and picture only.
void BM_ApplyDecodedSkin(benchmark::State& state) {
    const orvane::PicturePair pair = orvane::LoadPicturePair(kSkin, 1.0);
    for (auto _ : state) {
        state.PauseTiming();
        orvane::SkinnedWindow window;
        window.resize(pair.normal.size());
        state.ResumeTiming();
        window.setSkin(pair);
    }
}
BENCHMARK(BM_ApplyDecodedSkin)->Unit(benchmark::kMillisecond);

// A branding folder of every picture (the built-in ones copied out) read and checked, as the
// launcher does at start when it finds one.
void BM_CheckBrandingFolder(benchmark::State& state) {
    QTemporaryDir folder;
    for (const orvane::PictureSlot& place : orvane::BrandingPictures()) {
        const QString name = QString::fromLatin1(place.fileName);
        for (const QString& file : {name, orvane::LargeFileName(name)}) {
            // the dialog's skin is the game library's
            const QString from = (name == QStringLiteral("dialog_skin.png") ? QStringLiteral(":/game/")
                                                                            : QStringLiteral(":/assets/")) +
                                 file;
            if (!QFile::copy(from, folder.filePath(file)))
                throw std::runtime_error("a built-in picture is missing: " + from.toStdString());
        }
    }
    for (auto _ : state) {
        const orvane::BrandingReport report = orvane::CheckBrandingFolder(folder.path());
        if (!report.problems.empty())
            throw std::runtime_error("the built-in pictures do not fit");
    }
}
BENCHMARK(BM_CheckBrandingFolder)->Unit(benchmark::kMillisecond);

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
