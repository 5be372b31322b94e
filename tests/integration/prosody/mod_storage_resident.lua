-- A storage that keeps each table it is given as it is, in the server's
-- memory: saving a table costs the same whatever its size, where the
-- internal storage writes and reads the whole file again for each change
-- (a roster with thousands of waiting requests then costs the server more
-- than any client). A table not held yet is read from the internal
-- storage's files, so that what a test wrote there before the server read
-- it is found. Nothing is written back: the changes go with the server.
local datamanager = require "core.storagemanager".olddm;

local host = module.host;
-- store name -> user name (false for the host's own) -> table
local held = {};

local keyval = {};
keyval.__index = keyval;

function keyval:get(user)
	local tables = held[self.store];
	local data = tables[user or false];
	if data == nil then
		local err;
		data, err = datamanager.load(user, host, self.store);
		if data == nil then
			return nil, err;
		end
		tables[user or false] = data;
	end
	return data;
end

function keyval:set(user, data)
	held[self.store][user or false] = data;
	return true;
end

function keyval:users()
	local tables = held[self.store];
	local user = nil;
	return function()
		repeat
			user = next(tables, user);
		until user ~= false;
		return user;
	end;
end

local driver = {};

function driver:open(store, typ) -- luacheck: ignore 212/self
	if typ ~= nil and typ ~= "keyval" then
		return nil, "unsupported-store";
	end
	held[store] = held[store] or {};
	return setmetatable({ store = store }, keyval);
end

function driver:purge(user) -- luacheck: ignore 212/self
	for _, tables in pairs(held) do
		tables[user] = nil;
	end
	return true;
end

module:provides("storage", driver);
