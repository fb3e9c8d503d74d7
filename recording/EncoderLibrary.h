#pragma once

#include "encoderlib/be_interface.h"

#include <QString>

#include <memory>

// The encoder library loaded at run time and its four entry points; unloaded when it goes.
struct EncoderLibrary {
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle;
    beInitStream_t init = nullptr;
    beEncodeChunk_t encode = nullptr;
    beDeinitStream_t deinit = nullptr;
    beCloseStream_t close = nullptr;

    // Null when the file is missing or lacks one of the entry points.
    static std::unique_ptr<EncoderLibrary> load(const QString& file);
    // The library of the application folder.
    static QString pathIn(const QString& appFolder) {
        return appFolder + QStringLiteral("/Zorvita.dll");
    }
};
