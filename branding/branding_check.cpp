#include "branding/branding_check.h"

#include "branding/outline.h"
#include "branding/picture_table.h"
#include "util/errors.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>

namespace orvane {
namespace {

struct GroupPictures {
    std::vector<const PictureSpec*> specs;
};

// The pictures of one group as read; a file that was not there is missing from `read`.
class GroupReader {
public:
    GroupReader(int folderFd, const PictureLimits& limits, BrandingReport& report)
        : folderFd_(folderFd), limits_(limits), report_(report) {}

    std::optional<QImage> read(const QString& fileName, QSize size) {
        try {
            std::optional<ReadPicture> picture = ReadPictureFile(folderFd_, fileName, size, limits_);
            if (!picture) {
                missing_.push_back(fileName);
                return std::nullopt;
            }
            ++report_.picturesFound;
            ++present_;
            if (fileName == QStringLiteral("icon.png"))
                report_.branding.iconPng = picture->bytes;
            return std::move(picture->image);
        } catch (const Error& error) {
            // it is there, but does not fit
            ++report_.picturesFound;
            ++present_;
            report_.problems.push_back({fileName, error.message()});
            return std::nullopt;
        }
    }

    // A group comes whole: a part of it present makes each missing file a problem.
    void requireWhole() {
        if (present_ == 0)
            return;
        for (const QString& fileName : missing_)
            report_.problems.push_back(
                {fileName,
                 QCoreApplication::translate(
                     "Branding",
                     "is missing: each picture comes at 1x and 2x, and a button with all three looks")});
    }

private:
    int folderFd_;
    const PictureLimits& limits_;
    BrandingReport& report_;
    std::vector<QString> missing_;
    int present_ = 0;
};

void CheckGroup(int folderFd, const std::vector<const PictureSpec*>& specs, const PictureLimits& limits,
                BrandingReport& report, Branding& found) {
    GroupReader reader(folderFd, limits, report);
    std::vector<std::pair<const PictureSpec*, PicturePair>> pairs;
    for (const PictureSpec* spec : specs) {
        const QString normalName = QString::fromLatin1(spec->fileName);
        const QString largeName = LargeFileName(normalName);
        std::optional<QImage> normal = reader.read(normalName, spec->size);
        std::optional<QImage> large = reader.read(largeName, spec->size * 2);
        if (spec->shaped && normal) {
            if (const auto problem = KeyColourProblem(*normal)) {
                report.problems.push_back({normalName, *problem});
                continue;
            }
            if (large) {
                if (const auto problem = OutlineProblem(*normal, *large)) {
                    report.problems.push_back({largeName, *problem});
                    continue;
                }
            }
        }
        if (normal && large)
            pairs.push_back({spec, PicturePair{std::move(*normal), std::move(*large)}});
    }
    reader.requireWhole();
    for (auto& [spec, pair] : pairs)
        found.add(QString::fromLatin1(spec->fileName), std::move(pair));
}

} // namespace

BrandingReport CheckBrandingFolder(const QString& folder, const PictureLimits& limits) {
    BrandingReport report;
    const QString folderName = QString::fromLatin1(BrandingFolderName);
    // the folder itself is never a link: what is read is what lies in the game folder
    const UniqueFd folderFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.valid()) {
        const int error = errno;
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
    std::map<QString, std::vector<const PictureSpec*>> groups;
    std::vector<QString> order;
    for (const PictureSpec& spec : BrandingPictures()) {
        const QString group = QString::fromLatin1(spec.group);
        if (!groups.contains(group))
            order.push_back(group);
        groups[group].push_back(&spec);
    }
    Branding found;
    for (const QString& group : order)
        CheckGroup(folderFd.get(), groups[group], limits, report, found);
    // one picture that does not fit and the whole built-in look is used: no window mixes the two halfway
    if (report.problems.empty()) {
        found.iconPng = report.branding.iconPng;
        report.branding = std::move(found);
    } else {
        report.branding = Branding();
    }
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
