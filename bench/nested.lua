-- Loop "nested" of exec_bench in Lua: nested for loops; a round is one turn
-- of the inner loop.  lua5.4 nested.lua ROUNDS
local rounds = tonumber(arg[1])
local s = 0
for i = 0, rounds // 10 - 1 do
  for j = 0, 9 do
    s = s + j
  end
end
print(s)
