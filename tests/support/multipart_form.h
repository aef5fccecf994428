// Multipart form bodies for the upload tests of the rooms and the routes, with the boundary "B".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mendavor::testing {

inline constexpr std::string_view kFormType = "multipart/form-data; boundary=B";

// One form part: its header lines (none for "") and its content.
struct FormPart {
  std::string headers;
  std::string content;
};

inline std::string form(std::initializer_list<FormPart> parts) {
  std::string body;
  for (const FormPart& part : parts) {
    body += "--B\r\n" + part.headers + (part.headers.empty() ? "" : "\r\n") + "\r\n" + part.content + "\r\n";
  }
  return body + "--B--\r\n";
}

}  // namespace mendavor::testing
