// The page that hands a completed sign-on to the front end.
#include "sign_in/sign_in_page.h"

#include "json/writer.h"

namespace mendavor::sign_in {
namespace {

void write_strings(json::Writer& w, const std::vector<std::string>& items) {
  w.begin_array();
  for (const std::string& item : items) w.string(item);
  w.end_array();
}

}  // namespace

std::string user_summary_json(const SignedInUser& user) {
  json::Writer w;
  w.begin_object();
  w.string_member("id", user.id);
  w.string_member("username", user.username);
  w.string_member("display_name", user.display_name);
  w.key("groups");
  write_strings(w, user.groups);
  w.key("companies");
  write_strings(w, user.companies);
  w.end_object();
  return std::move(w).take();
}

std::string escape_for_script_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else if (c == '<') {
      out += "\\x3c";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string sign_in_page(std::string_view session_id, const SignedInUser& summary) {
  std::string page =
      "<!DOCTYPE html><html><head><title>Logging in...</title></head><body><script>"
      "localStorage.setItem('sessionId','";
  page += session_id;
  page += "');localStorage.setItem('currentUser','";
  page += escape_for_script_string(user_summary_json(summary));
  page +=
      "');window.location.href='/';</script><p>Logging in... <a href=\"/\">Click here</a> if you are not "
      "redirected.</p></body></html>";
  return page;
}

}  // namespace mendavor::sign_in
