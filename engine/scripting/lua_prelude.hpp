#pragma once

namespace tovel {

// Lua source run in every state before the module's own chunk: the two module
// builders `tovel.behavior` and `tovel.system`. It keeps private copies of the
// globals it uses, so a module that replaces `type` or `rawget` cannot change
// what the builders do.
inline constexpr const char* kLuaPrelude = R"lua(
local tovel, type = tovel, type

local function split(options, update)
  if type(options) == "table" then
    return options, update
  end
  return {}, options
end

function tovel.behavior(module, options, update)
  options, update = split(options, update)
  local reads
  if type(options.reads) == "table" then
    reads = {}
    local has_script = false
    for i = 1, #options.reads do
      local name = options.reads[i]
      reads[#reads + 1] = name
      if name == "Script" then
        has_script = true
      end
    end
    if not has_script then
      reads[#reads + 1] = "Script"
    end
  else
    reads = { "Script", "RuntimeTransform" }
  end
  local writes = { "RuntimeTransform" }
  if type(options.writes) == "table" then
    writes = options.writes
  end
  return {
    properties = options.properties or {},
    schema = { reads = reads, writes = writes },
    update = function(world, dt)
      for entity, script in world:view("Script") do
        if script.module == module then
          update(world, entity, dt, script)
        end
      end
    end,
  }
end

function tovel.system(module, options, update)
  options, update = split(options, update)
  local reads, writes, query, interval = {}, {}, nil, 0
  if type(options.reads) == "table" then
    reads = options.reads
  end
  if type(options.writes) == "table" then
    writes = options.writes
  end
  if type(options.query) == "table" then
    query = options.query
  end
  if type(options.interval) == "number" then
    interval = options.interval
  end
  return {
    schema = { reads = reads, writes = writes },
    schedule = { query = query, interval = interval },
    update = function(world, dt)
      update(world, dt)
    end,
  }
end
)lua";

}  // namespace tovel
