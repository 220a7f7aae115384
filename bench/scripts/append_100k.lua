-- Appends: the same 100,000 pieces of two characters built into one string
-- with table.concat (Lua's way of building a long string).
local t = {}
local i = 0
while i < 100000 do
  i = i + 1
  t[i] = "ab"
end
local s = table.concat(t)
print("0 : " .. #s)
