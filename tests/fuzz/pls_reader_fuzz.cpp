// Station lists come from other programs and devices: the PLS reader takes any bytes.
#include "station_list_roundtrip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkStationListRead(playlists::readPls(bytes));
    return 0;
}
