// POST /api/asset-descriptor: asset classes, their settings and sources.

#include "server/http_routes.hpp"

#include <httplib.h>

namespace tovel::server {

void register_asset_descriptor_routes(httplib::Server&, ServerState&) {}

}  // namespace tovel::server
