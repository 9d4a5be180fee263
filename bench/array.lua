-- Loop "array" of exec_bench in Lua: passes over a 1,000-element array with
-- an increment and compound arithmetic per element; a round is one element.
--   lua5.4 array.lua ROUNDS
local rounds = tonumber(arg[1])
local a = {}
for j = 0, 999 do a[j] = 0 end
for n = 0, rounds // 1000 - 1 do
  for j = 0, 999 do
    a[j] = a[j] + 1
    a[j] = (a[j] * 3 + j - (a[j] >> 2)) & 0xFFFFFFFF
  end
end
print(a[999])
