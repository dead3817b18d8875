#include "app/assembly_list.h"

#include <nlohmann/json.hpp>

#include "core/text.h"

namespace launcher::app {
namespace {

constexpr std::string_view kBodyFailedText = "Не удалось прочитать ответ со списком сборок";
constexpr std::string_view kListShapeText = "Список сборок пришёл в неверном виде";

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '*';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
}

bool is_success(long status) {
  return status >= 200 && status < 300;
}

}  // namespace

std::string assembly_list_request_url(std::string_view base_url, const ServerProfile& profile) {
  // The pairs go after any query the configured address has, before a fragment.
  const std::size_t hash = base_url.find('#');
  std::string url(base_url.substr(0, hash));
  std::string_view fragment = hash == std::string_view::npos ? "" : base_url.substr(hash);
  const std::size_t question = url.find('?');
  if (question == std::string::npos)
    url += '?';
  else if (question + 1 != url.size() && url.back() != '&')
    url += '&';
  url += kAssemblyProfileQueryKey;
  url += '=';
  append_form_encoded(url, profile.name);
  if (profile.server_name && !is_blank(*profile.server_name)) {
    url += '&';
    url += kAssemblyServerQueryKey;
    url += '=';
    append_form_encoded(url, *profile.server_name);
  }
  url += fragment;
  return url;
}

Result<std::vector<AssemblyEntry>> fetch_assembly_list(const platform::HttpClient& client,
                                                       const ServiceEndpoints& endpoints,
                                                       const ServerProfile& profile) {
  const std::string base = trim_copy(endpoints.assemblies_url);
  if (base.empty()) return std::vector<AssemblyEntry>{};
  LAUNCHER_TRY(with_error_context(platform::check_http_url(base), ErrorContext::AssemblyRequest,
                                  base));

  platform::HttpRequest request;
  request.url = assembly_list_request_url(base, profile);
  request.headers = {{"Accept", "application/json"}};
  bool head_seen = false;
  long status = 0;
  auto on_head = [&](const platform::HttpResponse& head) {
    head_seen = true;
    status = head.status;
    return is_success(status);
  };
  auto response = client.stream(request, on_head, nullptr);
  if (!response.ok()) {
    if (head_seen) return with_message(Status(std::move(response).error()), kBodyFailedText).error();
    return with_error_context(Status(std::move(response).error()), ErrorContext::AssemblyRequest,
                              request.url)
        .error();
  }
  if (!is_success(status))
    return Error("Сервис сборок ответил статусом " + std::to_string(status));

  nlohmann::json document;
  try {
    document = nlohmann::json::parse(response->body);
  } catch (const nlohmann::json::exception& e) {
    return Error::wrap(std::string(kBodyFailedText), Error(e.what()));
  }
  const nlohmann::json* list = &document;
  if (document.is_object()) {
    auto it = document.find(kAssemblyListKey);
    if (it != document.end()) list = &*it;
  }
  if (!list->is_array()) return Error(std::string(kListShapeText));
  return with_message(read_assembly_list(*list), kListShapeText);
}

}  // namespace launcher::app
