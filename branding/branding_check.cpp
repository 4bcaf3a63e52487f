#include "branding/branding_check.h"

#include "branding/outline.h"
#include "branding/picture_table.h"
#include "branding/png_chunks.h"
#include "util/errors.h"
#include "util/held_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <optional>

namespace orvane {
namespace {

// What one group of pictures (a skin, a button's three looks, the icon) gave.
struct GroupResult {
    std::vector<BrandingProblem> problems;
    std::vector<std::pair<QString, PicturePair>> pairs;
    QByteArray iconPng;
    int found = 0; // its files in the folder, fitting or not
};

// The pictures of one group as read; a file that is not there is remembered as missing.
class GroupReader {
public:
    GroupReader(const HeldFolder& folder, const PictureLimits& limits, GroupResult& result)
        : folder_(folder), limits_(limits), result_(result) {}

    std::optional<QImage> read(const QString& fileName, QSize size) {
        try {
            std::optional<ReadPicture> picture = ReadPictureFile(folder_, fileName, size, limits_);
            if (!picture) {
                missing_.push_back(fileName);
                return std::nullopt;
            }
            ++result_.found;
            // the desktop's icon theme gets the picture without anything but its pixels
            if (fileName == QStringLiteral("icon.png"))
                result_.iconPng = PixelChunksOnly(picture->bytes);
            return std::move(picture->image);
        } catch (const Error& error) {
            // it is there, but does not fit
            ++result_.found;
            result_.problems.push_back({fileName, error.message()});
            return std::nullopt;
        }
    }

    // A group comes whole: a part of it present makes each missing file a problem.
    void requireWhole() {
        if (result_.found == 0)
            return;
        for (const QString& fileName : missing_)
            result_.problems.push_back(
                {fileName,
                 QCoreApplication::translate(
                     "Branding",
                     "is missing: each picture comes at 1x and 2x, and a button with all three looks")});
    }

private:
    const HeldFolder& folder_;
    const PictureLimits& limits_;
    GroupResult& result_;
    std::vector<QString> missing_;
};

GroupResult CheckGroup(const HeldFolder& folder, const std::vector<const PictureSlot*>& places,
                       const PictureLimits& limits) {
    GroupResult result;
    GroupReader reader(folder, limits, result);
    for (const PictureSlot* place : places) {
        const QString normalName = QString::fromLatin1(place->fileName);
        const QString largeName = LargeFileName(normalName);
        std::optional<QImage> normal = reader.read(normalName, place->size);
        std::optional<QImage> large = reader.read(largeName, place->size * 2);
        if (place->shaped && normal) {
            if (const auto problem = KeyColourProblem(*normal)) {
                result.problems.push_back({normalName, *problem});
                continue;
            }
            if (large) {
                if (const auto problem = OutlineProblem(*normal, *large)) {
                    result.problems.push_back({largeName, *problem});
                    continue;
                }
            }
        }
        if (normal && large)
            result.pairs.emplace_back(normalName, PicturePair{std::move(*normal), std::move(*large)});
    }
    reader.requireWhole();
    return result;
}

} // namespace

BrandingReport CheckBrandingFolder(const QString& folder, const PictureLimits& limits) {
    BrandingReport report;
    const QString folderName = QString::fromLatin1(BrandingFolderName);
    // the folder itself is never a link: what is read is what lies in the game folder
    std::optional<HeldFolder> held;
    try {
        held.emplace(folder, HeldFolder::BaseLink::Refuse);
    } catch (const IoError& refused) {
        const int error = refused.errorNumber();
        if (error == ENOENT)
            return report;
        report.folderFound = true;
        // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR when O_DIRECTORY is checked first
        const bool link = QFileInfo(folder).isSymLink();
        report.problems.push_back(
            {folderName,
             link ? QCoreApplication::translate("Branding", "is a link; only a plain folder is read")
             : error == ENOTDIR ? QCoreApplication::translate("Branding", "is not a folder")
                                : QCoreApplication::translate("Branding", "cannot be opened: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(error)))});
        return report;
    }
    report.folderFound = true;
    std::map<QString, std::vector<const PictureSlot*>> groups;
    std::vector<QString> order;
    for (const PictureSlot& place : BrandingPictures()) {
        const QString group = QString::fromLatin1(place.group);
        if (!groups.contains(group))
            order.push_back(group);
        groups[group].push_back(&place);
    }
    // each group read and decoded on a thread of its own: the start waits for the slowest alone
    std::vector<std::future<GroupResult>> checks;
    for (const QString& group : order)
        checks.push_back(std::async(std::launch::async, CheckGroup, std::cref(*held), groups[group], limits));
    Branding found;
    for (std::future<GroupResult>& check : checks) {
        GroupResult result = check.get();
        report.picturesFound += result.found;
        report.problems.insert(report.problems.end(), result.problems.begin(), result.problems.end());
        for (auto& [fileName, pair] : result.pairs)
            found.add(fileName, std::move(pair));
        if (!result.iconPng.isEmpty())
            found.iconPng = std::move(result.iconPng);
    }
    // one picture that does not fit and the whole built-in look is used: no window mixes the two halfway
    if (report.problems.empty())
        report.branding = std::move(found);
    return report;
}

QString BrandingLogLine(const BrandingReport& report) {
    if (!report.folderFound)
        return {};
    if (report.problems.empty()) {
        return QStringLiteral("branding: %1 pictures used from %2/")
            .arg(report.picturesFound)
            .arg(QString::fromLatin1(BrandingFolderName));
    }
    const BrandingProblem& first = report.problems.front();
    QString line = QStringLiteral("branding: the built-in look is used: %1/%2 %3")
                       .arg(QString::fromLatin1(BrandingFolderName), first.file, first.reason);
    if (first.file == QString::fromLatin1(BrandingFolderName))
        line = QStringLiteral("branding: the built-in look is used: %1 %2").arg(first.file, first.reason);
    if (report.problems.size() > 1)
        line += QStringLiteral(" (%1 more problems; orvane-publish brand lists them all)")
                    .arg(report.problems.size() - 1);
    return line;
}

} // namespace orvane
