#include "server/http_routes.hpp"
