-- Loop "strings" of exec_bench in Lua: an array of strings, each round one
-- element compared with a literal.  lua5.4 strings.lua ROUNDS
local rounds = tonumber(arg[1])
local w = {[0] = "alpha", "beta", "gamma", "delta"}
local n = 0
for i = 0, rounds - 1 do
  if w[i % 4] == "gamma" then n = n + 1 end
end
print(n)
