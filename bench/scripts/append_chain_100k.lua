-- Appends in a chain: the same 200,000 one-character pieces, two a round,
-- built into one string with table.concat (Lua's way of building a long
-- string).
local t = {}
local i = 0
local x, y = "a", "b"
while i < 100000 do
  i = i + 1
  t[2 * i - 1] = x
  t[2 * i] = y
end
local s = table.concat(t)
print("0 : " .. #s)
