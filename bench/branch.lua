-- Loop "branch" of exec_bench in Lua: nested if/else with comparisons and
-- logic operators.  lua5.4 branch.lua ROUNDS
local rounds = tonumber(arg[1])
local c, d, e = 0, 0, 0
for i = 0, rounds - 1 do
  if i % 3 == 0 and i > 5 then
    c = c + 1
  elseif i % 3 == 1 or i < 2 then
    if (i & 4) == 0 then d = d + 1 else d = d + 2 end
  else
    e = e + 1
  end
end
print(c + d + e)
