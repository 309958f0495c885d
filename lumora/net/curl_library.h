#pragma once

#include <QString>
#include <curl/curl.h>

namespace Lumora {

// libcurl, loaded with the first transfer instead of with the program: the libraries it brings (TLS,
// Kerberos, LDAP, SSH and more) would otherwise all be loaded and bound, and its global state set up, before
// a window can show, for programs that often fetch nothing.
struct TCurlLibrary {
    CURL* (*EasyInit)() = nullptr;
    CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*EasyPerform)(CURL*) = nullptr;
    CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*EasyCleanup)(CURL*) = nullptr;
    const char* (*EasyStrerror)(CURLcode) = nullptr;
    // Why the library could not be loaded; empty once it is.
    QString Error;

    // Loaded and its global state set up by the first call, on whatever thread; the same for every later one.
    static const TCurlLibrary& Instance();
};

} // namespace Lumora
