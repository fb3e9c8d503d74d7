#include "recording/EncoderLibrary.h"

#include <QFile>

#include <dlfcn.h>

void EncoderLibrary::Closer::operator()(void* handle) const {
    dlclose(handle);
}

std::unique_ptr<EncoderLibrary> EncoderLibrary::load(const QString& file) {
    auto lib = std::make_unique<EncoderLibrary>();
    lib->handle.reset(dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!lib->handle) {
        return nullptr;
    }
    lib->init = reinterpret_cast<beInitStream_t>(dlsym(lib->handle.get(), "beInitStream"));
    lib->encode = reinterpret_cast<beEncodeChunk_t>(dlsym(lib->handle.get(), "beEncodeChunk"));
    lib->deinit = reinterpret_cast<beDeinitStream_t>(dlsym(lib->handle.get(), "beDeinitStream"));
    lib->close = reinterpret_cast<beCloseStream_t>(dlsym(lib->handle.get(), "beCloseStream"));
    if (lib->init == nullptr || lib->encode == nullptr || lib->deinit == nullptr ||
        lib->close == nullptr) {
        return nullptr;
    }
    return lib;
}
