// Manifest loading and entry splitting with the path rule, on arbitrary manifests.
#include "util/errors.h"
#include "fuzz/fuzz_support.h"
#include "update/manifest.h"
#include "util/paths.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::SharedState state;
    state.AppDir = orvane::fuzz::ScratchDir();
    state.StartupList.emplace();
    state.FullCheckList.emplace();
    orvane::fuzz::WriteBytes(state.manifestPath(), data, size);
    orvane::LoadFileLists(1, state);
    orvane::LoadFileLists(2, state);
    for (const QStringList* list : {&*state.StartupList, &*state.FullCheckList}) {
        for (const QString& entry : *list) {
            const QStringList fields = orvane::SplitFields(entry, QStringLiteral("|"));
            try {
                const QString& path = orvane::FieldAt(fields, orvane::FileEntryField::Path);
                orvane::EntrySize(orvane::FieldAt(fields, orvane::FileEntryField::Size));
                if (orvane::IsUsableManifestPath(path)) {
                    const QString local = orvane::JoinPath(state.AppDir, path);
                    // a usable path never leaves the game folder
                    if (!QDir::cleanPath(local).startsWith(QDir::cleanPath(state.AppDir)) ||
                        QDir::cleanPath(local).split(u'/').contains(QStringLiteral("..")))
                        std::abort();
                }
            } catch (const orvane::Error&) {
            }
        }
    }
    return 0;
}
