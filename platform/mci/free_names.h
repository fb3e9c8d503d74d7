#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

// Puts a file under the first free name of folder/base.wav, folder/base-2.wav, ... without ever
// replacing a file: place(target) makes the file at the encoded target and returns 0 or an errno
// value, EEXIST meaning "try the next name". Returns the path made, or empty text.
QString placeUnderFreeName(const QString& folder, const QString& base,
                           const std::function<int(const QByteArray& target)>& place);

// Renames the file at `path` to the first free name placeUnderFreeName offers. Returns the new
// path, or empty text when no name could be taken (the file then stays where it was).
QString renameUnderFreeName(const QString& path, const QString& folder, const QString& base);

}  // namespace platform
