#pragma once

// The reply line of the edit client: one compact JSON object per result,
//   {"accepted":true,"revision":8,"message":"ok","createdPrims":[{"path":"/World/Box","entityId":42}]}
// with "createdPrims" only when the server created prims. The editor reads
// these lines with a strict JSON reader, so every string is strictly escaped.

#include "client/transport/channels.hpp"

#include <string>

namespace tovel::client {

// Without a line end.
[[nodiscard]] std::string edit_result_to_json_line(const transport::SubmitEditResult& result);

}  // namespace tovel::client
