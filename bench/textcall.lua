-- Loop "textcall" of exec_bench in Lua: a while loop calling a built-in
-- (a C function) with a string argument.  lua5.4 textcall.lua ROUNDS
local rounds = tonumber(arg[1])
local len = string.len
local t = "setup.cab"
local i = 0
local b
while i < rounds do
  b = len(t) > 0
  i = i + 1
end
print(i)
