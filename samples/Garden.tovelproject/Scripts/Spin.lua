-- Turns its entity about the vertical axis. The speed and direction are set
-- per entity on its Script component.
return tovel.behavior("scripts.Spin", {
  properties = {
    speed = { type = "number", default = 45 },
    clockwise = { type = "bool", default = true },
  },
}, function(world, entity, dt, script)
  local degrees = (script.speed or 45) * dt
  if script.clockwise then
    degrees = -degrees
  end
  world:rotate(entity, 0, degrees, 0)
end)
