// The content area's endpoints, registered in groups by content_routes.cpp.
#pragma once

#include "api/api_routes.hpp"

namespace kestrix::server::api::content {

// /test_paper/lists, /test_paper/configuration, /test_paper/details,
// /test_paper/getReadingPaperDetails.
void register_paper_endpoints(ApiRoutes& api);

// /practice/typeList, /test_paper/pronounceList, /test_paper/pronounceDetail,
// /practice/practiceCourse, /practice/PracticeDetail.
void register_practice_endpoints(ApiRoutes& api);

// /special/categories, /special/classifies, /special/papers, /special/detail.
void register_special_endpoints(ApiRoutes& api);

// /configuration/noticeList, /common/versionHistory, /common/init.
void register_site_endpoints(ApiRoutes& api);

}  // namespace kestrix::server::api::content
