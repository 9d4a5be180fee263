-- Loop "call" of exec_bench in Lua: a while loop with a number-to-text call
-- per round.  lua5.4 call.lua ROUNDS
local rounds = tonumber(arg[1])
local i = 0
local s
while i < rounds do
  s = tostring(i)
  i = i + 1
end
print(i)
