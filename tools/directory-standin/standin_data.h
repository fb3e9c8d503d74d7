#pragma once

#include <QByteArray>
#include <QString>

namespace directory_standin {

// A made-up station directory for tests and offline use: `count` stations with invented names in
// several scripts, invented countries, tags, languages, codecs, bit rates and popularity. The same
// count and seed give the same list. Every 250th station (the first one too) plays `testStream`
// when it is given, so playing from the directory can be tried offline; the others point at
// addresses under ".invalid", which never resolve. With `iconBase` (the stand-in's own address)
// every third station has an icon there, a few of them broken or absurdly large ones.
QByteArray generateStationList(int count, const QString& testStream,
                               const QString& iconBase = QString(), quint32 seed = 1);

}  // namespace directory_standin
