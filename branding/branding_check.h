#pragma once

#include "branding/branding.h"
#include "branding/picture_file.h"

#include <QString>

#include <vector>

namespace orvane {

// The folder beside the launcher that holds an operator's pictures.
inline constexpr char BrandingFolderName[] = "branding";

// A file of a branding folder that does not fit, and why.
struct BrandingProblem {
    QString file; // the file's name in the folder, or the folder's own name
    QString reason;
};

// What a branding folder holds: the pictures to use, or none when any of them does not fit (the
// built-in look is then used whole), and every problem found.
struct BrandingReport {
    Branding branding;
    std::vector<BrandingProblem> problems;
    int picturesFound = 0; // files of the folder that are branding pictures, fitting or not
    bool folderFound = false;
};

// Checks `folder` (a missing one is no branding and no problem). Only the file names of
// BrandingPictures() are read, each at 1x and 2x, never through a link (the folder itself included).
// A group (a skin, a button's three looks, the icon) comes whole or not at all; each picture has the
// size its window needs, a skin its key colour at the corners and a 2x outline that matches the 1x one.
// The groups are read on threads of their own, joined before it returns.
BrandingReport CheckBrandingFolder(const QString& folder, const PictureLimits& limits = {});

// One line for the launcher's run log about `report`: which branding is used, or the file and the
// reason it is not. Empty when there is no branding folder.
QString BrandingLogLine(const BrandingReport& report);

} // namespace orvane
