#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace skins {

// A picture file of a skin folder and the names of the controls that show it.
struct SkinPictureFile {
    QString file;
    QStringList controls;
};

// Every picture a skin may hold, in the order they are loaded.
const std::vector<SkinPictureFile>& skinPictureFiles();

// The largest picture a skin may use, in either direction.
inline constexpr int kMaxSkinPictureSide = 4096;
// The most all pictures of one skin may take together, decoded.
inline constexpr qint64 kMaxSkinPictureBytes = 256 * 1024 * 1024;
// The smallest outline the main picture may leave for the window, in either direction.
inline constexpr int kMinSkinWindowSide = 32;

// The file of a skin folder by its name: the file of exactly that name, else one whose name
// differs only in case (skins are made on systems that ignore case). Empty when there is none.
QString FindSkinFile(const QString& folder, const QString& name);

// Reads one picture of a skin (a Windows bitmap, a JPEG, or any format Qt reads). Throws
// platform::Error when it cannot be read or is larger than kMaxSkinPictureSide either way; a
// picture that is too large is refused from its header, before its pixels are decoded.
QImage ReadSkinPicture(const QString& path);

// Reads every picture of a skin folder, in the order of skinPictureFiles() (a missing picture is
// a null image). Throws platform::Error, before the picture that would pass the limit is decoded,
// when the pictures together take more than kMaxSkinPictureBytes decoded, and when the main
// picture leaves a window outline (cut with its top-left pixel's colour as the key) smaller than
// kMinSkinWindowSide either way, or none at all.
std::vector<QImage> ReadSkinPictures(const QString& folder);

}  // namespace skins
