-- Loop "arith" of exec_bench in Lua: arithmetic, an array store and a string
-- concatenation per round.  lua5.4 arith.lua ROUNDS
local rounds = tonumber(arg[1])
local a = {}
local s
local t = "abc"
for i = 0, rounds - 1 do
  a[i % 100] = i * 3 + 7
  s = t .. "x"
end
print(a[99])
