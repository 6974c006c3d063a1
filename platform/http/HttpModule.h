#pragma once

// The process's HTTP client, and the module that holds it. libcurl and the score of
// libraries it brings (TLS, Kerberos, LDAP, SSH) take milliseconds to load, which a
// run whose tiles are all in the cache would pay at every start for nothing; so
// CurlHttpClient lives in the shared module "vantorel-http.so", which is loaded the
// first time a request is made and kept for the process's life.
//
// The module is looked for as every module of the installation is
// (modules::moduleCandidates): the build tree's for a program run from the build
// tree, then the installation's "vantorel" folder under its library folder, found
// from the program's own folder, then at the configured install prefix.
//
// What the module's client throws (HttpTransportError, tasks::OperationCancelled)
// reaches the caller as those types: they are defined in headers, so the module
// holds hidden copies of their type information, which the C++ runtime matches to
// the program's by their names.
//
// Thread safety: every function here and every member of the clients they give may
// be called from any number of threads at once (the first request loads).

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/http/HttpClient.h"

namespace vantorel {

// The process's client (CurlHttpClient::shared() inside the module), one for all
// callers. Nothing is loaded until its first get(); a module that cannot be loaded
// makes every get() throw HttpTransportError saying why ("the HTTP module is
// missing (looked for …)"), which the tile provider reports as any failed download.
std::shared_ptr<HttpClient> sharedHttpClient();

namespace httpmodule {

// The module's one entry point, extern "C" so that dlsym() finds it by name: the
// module's shared client when `interfaceVersion` is the one it was built with, else
// null (a module of another build).
inline constexpr const char* entryName = "vantorel_http_module";
// Changes with every change of HttpClient and the types it takes.
inline constexpr int interfaceVersion = 1;
using Entry = HttpClient* (*)(int interfaceVersion);

inline constexpr const char* fileName = "vantorel-http.so";

// A client that loads the module from the first of `candidates` that exists on its
// first get() (once, whichever overload and thread comes first) and hands every
// request to the module's client; get() throws HttpTransportError when the module
// could not be loaded.
std::shared_ptr<HttpClient> makeLoadingClient(std::vector<std::filesystem::path> candidates);

}  // namespace httpmodule

}  // namespace vantorel
