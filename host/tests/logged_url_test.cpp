#include "services/logged_url.hpp"

#include <gtest/gtest.h>

namespace kestrix::services {
namespace {

TEST(LoggedUrl, HidesUserInfoAndSecretQueryValues) {
  struct Case {
    const char* url;
    const char* logged;
  };
  const Case cases[] = {
      {"http://127.0.0.1:18080/pcapi/papers?page=2&size=10",
       "http://127.0.0.1:18080/pcapi/papers?page=2&size=10"},
      {"https://13800138000:hunter2@api.example.com/x", "https://***@api.example.com/x"},
      {"https://user@api.example.com", "https://***@api.example.com"},
      {"https://api.example.com/a@b",
       "https://api.example.com/a@b"},  // '@' in the path is no user-info
      {"http://h/login?mobile=138&password=hunter2&pwd=x",
       "http://h/login?mobile=138&password=***&pwd=***"},
      {"http://h/p?Token=abc&accessToken=def&X-Amz-Signature=0f&api_key=k",
       "http://h/p?Token=***&accessToken=***&X-Amz-Signature=***&api_key=***"},
      {"http://h/p?smsCode=1234&captcha=ab12&ticket=T-1&client_secret=s",
       "http://h/p?smsCode=***&captcha=***&ticket=***&client_secret=***"},
      // Percent-encoded keys are read as what they mean.
      {"http://h/p?pass%77ord=x&%74oken=y", "http://h/p?pass%77ord=***&%74oken=***"},
      {"http://h/p?token&token=&page=1#frag", "http://h/p?token&token=***&page=1#frag"},
      {"http://h/cb#access_token=abc&state=1", "http://h/cb#access_token=***&state=1"},
      {"http://u:p@h/p?sign=1", "http://***@h/p?sign=***"},
      {"not a url ?token=1", "not a url ?token=***"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(logged_url(c.url), c.logged) << c.url;
}

}  // namespace
}  // namespace kestrix::services
