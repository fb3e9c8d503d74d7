#pragma once

#include "tools/vendor-site/song_programme.h"

#include <QByteArray>

#include <vector>

namespace vendor_site {

class VendorSite;

// The song streams of the local site: the scripted programme with ICY titles that change off the
// true boundaries, as stations' titles do.
struct SongStation {
    QByteArray path;
    SongProgramme::Codec codec;
    double titleShift;  // seconds from the true boundary to the title change (negative: early)
    bool titles;        // false: no metadata at all
};

// "/songs/early.mp3" (titles 2 s early), "/songs/late.aac" (1.5 s late), "/songs/none.mp3" (no
// titles), "/songs/early.aac" and "/songs/late.mp3". Each takes "?speed=<n>" (n times real time,
// for tests), "?stop=<seconds>" (the server drops the connection after that much stream time) and
// "?live=1" (start where the programme is now, counted from when the routes were added, at that
// speed; otherwise each listener hears it from its start).
// "/songs/chain.ogg" and "/songs/chain.opus" send the programme as chained Ogg (Vorbis, Opus),
// looped from its start, titles only in each link's comments; they take "?speed=<n>".
// "/songs/hls/early.m3u8" is the AAC programme as a live HLS station (packed-audio segments of
// about 2 s at "/songs/hls/segment?n=<k>", titles 2 s early in their ID3 tags); "?speed=<n>".
const std::vector<SongStation>& songStations();

// Adds the song streams' routes to a site.
void addSongStreams(VendorSite& site);

// The programme of a codec, encoded once per process.
const SongProgramme& songProgramme(SongProgramme::Codec codec);

}  // namespace vendor_site
