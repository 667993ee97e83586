// /practice/typeList, /test_paper/pronounceList, /test_paper/pronounceDetail,
// /practice/practiceCourse, /practice/PracticeDetail.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::content {

void register_practice_routes(ApiRoutes& api);

}  // namespace kestrix::server::api::content
