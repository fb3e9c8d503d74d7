#pragma once

#include <QString>
#include <QStringList>

namespace songs {

// What the stream announced, split for the tags: artist and title on the first " - ", the whole
// text as the title otherwise.
struct SongTitle {
    QString artist;
    QString title;
};
SongTitle splitAnnouncedTitle(const QString& announced);

// Whether an announced title names a song: not empty, not the station's own name, matching no
// entry of the ignore list. An entry matches as a plain text contained in the title, ignoring
// case, or, when it holds * or ?, as a wildcard pattern over the whole title.
bool isSong(const QString& announced, const QString& stationName, const QStringList& ignoreList);

// A file or folder name any file system takes: / \ : * ? " < > | and control characters become
// blanks or go, runs of blanks become one, leading and trailing blanks and dots go, at most
// maxBytes of UTF-8 (cut between characters), never empty ("Untitled") and never "." or "..".
QString safeFileName(const QString& name, int maxBytes = 200);

// "<name><suffix>" in `folder` when no file of that name exists, else "<name> (2)<suffix>",
// "<name> (3)<suffix>"..., the number fitted within the name's byte limit.
QString freePath(const QString& folder, const QString& name, const QString& suffix,
                 int maxBytes = 200);

}  // namespace songs
