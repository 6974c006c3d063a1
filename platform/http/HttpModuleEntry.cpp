// The HTTP module's entry point: the module's own CurlHttpClient::shared(), for the
// loader in HttpModule.cpp.

#include <memory>
#include <type_traits>

#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpModule.h"

extern "C" [[gnu::visibility("default")]] vantorel::HttpClient* vantorel_http_module(int interfaceVersion) {
  if (interfaceVersion != vantorel::httpmodule::interfaceVersion) {
    return nullptr;
  }
  // Kept for the process's life, as the module is.
  static const std::shared_ptr<vantorel::HttpClient> client = vantorel::CurlHttpClient::shared();
  return client.get();
}

static_assert(std::is_same_v<decltype(&vantorel_http_module), vantorel::httpmodule::Entry>);
