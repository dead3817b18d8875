#include "platform/url_query.h"

#include <curl/curl.h>

#include <memory>

namespace launcher::platform {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

Error url_error(CURLUcode code) {
  return Error::wrap("неверный адрес", Error(curl_url_strerror(code)));
}

}  // namespace

Result<std::string> url_with_query(std::string_view url, const QueryPairs& pairs) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return Error("неверный адрес: не хватило памяти");
  std::string text(url);
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
    return url_error(rc);
  for (const auto& [key, value] : pairs) {
    // With both flags libcurl keeps the first "=" and escapes everything else.
    std::string pair = std::string(key) + "=" + std::string(value);
    CURLUcode rc = curl_url_set(handle.get(), CURLUPART_QUERY, pair.c_str(),
                                CURLU_APPENDQUERY | CURLU_URLENCODE);
    if (rc != CURLUE_OK) return url_error(rc);
  }
  char* joined = nullptr;
  if (CURLUcode rc = curl_url_get(handle.get(), CURLUPART_URL, &joined, 0); rc != CURLUE_OK)
    return url_error(rc);
  std::string result(joined);
  curl_free(joined);
  return result;
}

}  // namespace launcher::platform
