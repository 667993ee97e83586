// Plain request and response values: handlers never see the HTTP library.
#pragma once

#include <map>
#include <string>

namespace kestrix::server::http {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // decoded path without the query, e.g. "/pcapi/personal/index"
  std::map<std::string, std::string> query;    // decoded query parameters
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool from_loopback = false;
  std::string remote_address;  // the peer's IP address as text

  const std::string* header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? nullptr : &it->second;
  }
};

struct Response {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::map<std::string, std::string> headers;
  std::string body;
};

Response json_response(int status, std::string body);
Response text_response(int status, std::string body);

}  // namespace kestrix::server::http
