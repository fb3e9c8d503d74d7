#include "skins/skin_pictures.h"

#include "platform/ui/error.h"
#include "skins/window_shape.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace skins {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr long kErrInvalidPicture = 481;
}  // namespace

const std::vector<SkinPictureFile>& skinPictureFiles() {
    const auto s = [](const char* text) { return QString::fromLatin1(text); };
    static const std::vector<SkinPictureFile> files = {
        {s("Main.bmp"), {s("BackPic")}},
        {s("Welcome.jpg"), {s("PicMess")}},
        {s("Box.jpg"), {s("PicSettingsBox"), s("PicAboutMe")}},
        {s("Play.jpg"), {s("PicPlay")}},
        {s("PlayR.jpg"), {s("PicPlayRoll")}},
        {s("Stop.jpg"), {s("PicStop")}},
        {s("StopR.jpg"), {s("PicStopRoll")}},
        {s("Record.jpg"), {s("PicRecord")}},
        {s("RecordR.jpg"), {s("PicRecordRoll")}},
        {s("RecordStop.jpg"), {s("PicRecordStop")}},
        {s("RecordStopR.jpg"), {s("PicRecordStopRoll")}},
        {s("Settings.jpg"), {s("PicSettings")}},
        {s("SettingsR.jpg"), {s("PicSettingsRoll")}},
        {s("Advanced.jpg"), {s("PicAdvanceRec")}},
        {s("AdvancedR.jpg"), {s("PicAdvanceRecRoll")}},
        {s("About.jpg"), {s("PicAbout")}},
        {s("AboutR.jpg"), {s("PicAboutRoll")}},
        {s("Up.jpg"), {s("PicUp"), s("PicManageUp")}},
        {s("UpR.jpg"), {s("PicUpRoll"), s("PicManageUpRoll")}},
        {s("Down.jpg"), {s("PicDown"), s("PicManageDown")}},
        {s("DownR.jpg"), {s("PicDownRoll"), s("PicManageDownRoll")}},
        {s("Exit.jpg"), {s("PicClose")}},
        {s("ExitR.jpg"), {s("PicCloseRoll")}},
        {s("Minimize.jpg"), {s("PicMin")}},
        {s("MinimizeR.jpg"), {s("PicMinRoll")}},
        {s("Close.jpg"), {s("PicOK"), s("PicManageOK"), s("PicCloseW")}},
        {s("CloseR.jpg"), {s("PicOKRoll"), s("PicManageOKRoll"), s("PicCloseWRoll")}},
    };
    return files;
}

QString FindSkinFile(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile()) {
        return dir.filePath(name);
    }
    // Sorted, so that of several spellings the same one is taken every time.
    const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return dir.filePath(entry);
        }
    }
    return {};
}

QImage ReadSkinPicture(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.width() > kMaxSkinPictureSide || size.height() > kMaxSkinPictureSide) {
        throw platform::Error(kErrInvalidPicture, platform::programName(),
                              QStringLiteral("The skin's picture is larger than %1 x %1 pixels:")
                                      .arg(kMaxSkinPictureSide) +
                                  kCrLf + kCrLf + path);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() > kMaxSkinPictureSide ||
        image.height() > kMaxSkinPictureSide) {
        throw platform::Error(
            kErrInvalidPicture, platform::programName(),
            QStringLiteral("The skin's picture could not be read:") + kCrLf + kCrLf + path);
    }
    return image;
}

std::vector<QImage> ReadSkinPictures(const QString& folder) {
    const auto tooLarge = [&] {
        return platform::Error(kErrInvalidPicture, platform::programName(),
                               QStringLiteral("The skin's pictures take more than %1 MiB together:")
                                       .arg(kMaxSkinPictureBytes / (1024 * 1024)) +
                                   kCrLf + kCrLf + folder);
    };
    std::vector<QImage> images;
    qint64 total = 0;
    for (const SkinPictureFile& file : skinPictureFiles()) {
        const QString path = FindSkinFile(folder, file.file);
        if (path.isEmpty()) {
            images.emplace_back();
            continue;
        }
        // Four bytes a pixel, as decoded pictures are kept; known from the header, before the
        // pixels are decoded.
        const QSize announced = QImageReader(path).size();
        if (announced.isValid() &&
            total + qint64(announced.width()) * announced.height() * 4 > kMaxSkinPictureBytes) {
            throw tooLarge();
        }
        images.push_back(ReadSkinPicture(path));
        total += images.back().sizeInBytes();
        if (total > kMaxSkinPictureBytes) {
            throw tooLarge();
        }
    }
    const QImage& main = images.front();
    if (!main.isNull()) {
        const QRect outline =
            regionFromPicture(main, colourNumber(main.pixel(0, 0))).boundingRect();
        if (outline.width() < kMinSkinWindowSide || outline.height() < kMinSkinWindowSide) {
            throw platform::Error(
                kErrInvalidPicture, platform::programName(),
                QStringLiteral("The skin's main picture leaves no window to show: its outline is "
                               "smaller than %1 x %1 pixels:")
                        .arg(kMinSkinWindowSide) +
                    kCrLf + kCrLf + FindSkinFile(folder, skinPictureFiles().front().file));
        }
    }
    return images;
}

}  // namespace skins
