-- Bends the current layer along a sine wave: each row is shifted sideways by up to
-- sliderVal1 x 40 pixels, one full wave every 120 rows.
local amplitude = sliderVal1 * 40
for y = bound_y0, bound_y1 do
  local shift = math.floor(amplitude * math.sin(y * 2 * math.pi / 120) + 0.5)
  for x = bound_x0, bound_x1 do
    set_rgba(x, y, get_rgba(x - shift, y))
  end
end
