#pragma once

#include <QString>

namespace orvane::publish {

// `orvane-publish brand DIR`: checks the branding folder DIR as the launcher does at start, prints each
// problem, and writes `previewFile`, a PNG of the main window and the options dialog as players will
// see them (the built-in look while anything does not fit). Returns the exit status: 0 when every
// picture fits, 1 otherwise. Raises Error when DIR is no folder or the preview cannot be written.
int RunBrand(const QString& folder, const QString& previewFile, bool quiet);

} // namespace orvane::publish
