-- Loop "break" of exec_bench in Lua: a loop without a condition left with
-- break, a quarter of its rounds cut short (Lua's continue is a goto).
--   lua5.4 break.lua ROUNDS
local rounds = tonumber(arg[1])
local i, n = 0, 0
while true do
  i = i + 1
  if i > rounds then break end
  if i % 4 == 0 then goto continue end
  n = n + 1
  ::continue::
end
print(n)
