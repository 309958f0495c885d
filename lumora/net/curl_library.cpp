#include "lumora/net/curl_library.h"

#include <dlfcn.h>

namespace Lumora {

namespace {

// The name of libcurl's current interface; the development link only where no such file is installed.
constexpr const char* LibraryNames[] = {"libcurl.so.4", "libcurl.so"};

template <class TFunction> bool Resolve(void* library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(dlsym(library, name));
    return function != nullptr;
}

TCurlLibrary Load() {
    TCurlLibrary curl;
    void* library = nullptr;
    for (const char* name : LibraryNames)
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr)
            break;
    CURLcode (*globalInit)(long) = nullptr;
    if (!library || !Resolve(library, "curl_global_init", globalInit) ||
        !Resolve(library, "curl_easy_init", curl.EasyInit) || !Resolve(library, "curl_easy_setopt", curl.EasySetopt) ||
        !Resolve(library, "curl_easy_perform", curl.EasyPerform) ||
        !Resolve(library, "curl_easy_getinfo", curl.EasyGetinfo) ||
        !Resolve(library, "curl_easy_cleanup", curl.EasyCleanup) ||
        !Resolve(library, "curl_easy_strerror", curl.EasyStrerror)) {
        const char* error = dlerror();
        curl = {};
        curl.Error = QStringLiteral("cannot load libcurl: ") + QString::fromLocal8Bit(error ? error : "not found");
        return curl;
    }
    // The library stays loaded for the process. Its global set-up runs once, here, under the guard of the
    // static that holds the result, while other threads run: libcurl sets up thread-safely since 7.84.
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        const QString message = QString::fromUtf8(curl.EasyStrerror(code));
        curl = {};
        curl.Error = QStringLiteral("cannot set up libcurl: ") + message;
    }
    return curl;
}

} // namespace

const TCurlLibrary& TCurlLibrary::Instance() {
    static const TCurlLibrary curl = Load();
    return curl;
}

} // namespace Lumora
