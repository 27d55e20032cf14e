-- Run by ardour-vst3-presets.sh through ardour7-lua (Ardour's headless Lua
-- session). arg[1] is the folder to create the session in.
--
-- Ardour 7.3 holds a lock of its own around a VST3's load_state and takes it
-- again when the plug-in asks for a restart from any thread but its process
-- thread, so a restart requested from inside setComponentState never returns.
-- Loading a user preset goes through exactly that path. Choosing a factory
-- program goes through the program parameter, and Ardour shows the values
-- the program set only once the plug-in asks it to read them back.
-- Each step prints a line before it starts, so that the script that runs us
-- can name the step a frozen Ardour stopped in. The last line is "all checks
-- passed" only when every check did.

local session_dir = arg[1]
local failures = 0

local function say (...)
	print (...)
	io.stdout:flush ()
end

local function check (ok, what)
	if ok then
		say ("ok: " .. what)
	else
		failures = failures + 1
		say ("FAIL: " .. what)
	end
	return ok
end

local function near (a, b)
	return a ~= nil and b ~= nil and math.abs (a - b) < 1e-4
end

-- JUCE's normalised value of a skewed range, as the instrument's parameters
-- define it.
local function to_normalised (value, min, max, skew)
	return ((value - min) / (max - min)) ^ skew
end

local function run ()
	if not session_dir or session_dir == "" then
		check (false, "a session folder is given")
		return
	end

	say ("step: start the dummy engine and create a session")
	AudioEngine:set_backend ("None (Dummy)", "", "")
	if not check (create_session (session_dir, "zeph", 48000) ~= nil and Session ~= nil, "session created") then
		return
	end

	say ("step: add a MIDI track with KOLT ZEPH (VST3)")
	local tracks = Session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, ARDOUR.PluginInfo (), nil, nil, 1, "Zeph",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if not check (tracks:size () == 1, "MIDI track added") then return end
	local track = tracks:front ()

	local proc = ARDOUR.LuaAPI.new_plugin (Session, "KOLT ZEPH", ARDOUR.PluginType.VST3, "")
	if not check (not proc:isnil (), "Ardour knows the VST3 \"KOLT ZEPH\"") then return end
	if not check (track:add_processor_by_index (proc, 0, nil, true) == 0, "plug-in added to the track") then return end
	local plugin = proc:to_insert ():plugin (0)

	-- Parameters by the names the plug-in gives them, so that a new
	-- parameter does not shift what the checks read.
	local index = {}
	local names = {}
	for i = 0, plugin:parameter_count () - 1 do
		local label = plugin:parameter_label (i)
		index[label] = i
		names[#names + 1] = label
	end
	for _, label in ipairs ({ "Cutoff", "Morph", "LFO Amt", "LFO Rate", "Resonance" }) do
		if not check (index[label] ~= nil, "parameter '" .. label .. "' listed") then return end
	end

	local function value (label)
		return ARDOUR.LuaAPI.get_processor_param (proc, index[label], true)
	end

	local function print_values (when)
		local parts = {}
		for _, label in ipairs (names) do
			parts[#parts + 1] = string.format ("%s=%.4f", label, value (label))
		end
		say ("values " .. when .. ": " .. table.concat (parts, " "))
	end

	-- After a load the plug-in may ask Ardour to read its values back a
	-- moment later, from its own message thread rather than from inside the
	-- call; give that a bounded time to arrive.
	local function wait_for (expected)
		for _ = 1, 100 do
			local all = true
			for label, v in pairs (expected) do
				if not near (value (label), v) then all = false end
			end
			if all then return end
			ARDOUR.LuaAPI.usleep (20000)
		end
	end

	-- Ardour queues a value set from here and hands it to the plug-in in its
	-- next process cycle; a preset saved or loaded before that cycle races
	-- the queued value, which then lands on top of the preset. Nobody at the
	-- mixer moves a control and picks a preset within one cycle.
	local function set_value (label, v)
		ARDOUR.LuaAPI.set_processor_param (proc, index[label], v)
		if not ARDOUR.LuaAPI.wait_for_process_callback (2, 5000) then
			check (false, "Ardour's engine runs process cycles")
		end
	end

	local saved_cutoff = 0.25
	local changed_cutoff = 0.75

	say ("step: set Cutoff and save a user preset")
	set_value ("Cutoff", saved_cutoff)
	check (near (value ("Cutoff"), saved_cutoff), string.format ("Cutoff reads %.4f once set", saved_cutoff))
	local saved = plugin:save_preset ("Round Trip")
	if not check (saved.valid and saved.user, "user preset 'Round Trip' saved (" .. tostring (saved.uri) .. ")") then return end

	set_value ("Cutoff", changed_cutoff)
	check (near (value ("Cutoff"), changed_cutoff), string.format ("Cutoff reads %.4f after the change", changed_cutoff))
	print_values ("before loading the user preset")

	say ("step: load the user preset 'Round Trip'")
	local user = plugin:preset_by_label ("Round Trip")
	if not check (user ~= nil and user.valid, "Ardour lists the user preset") then return end
	check (plugin:load_preset (user), "loading the user preset returned and succeeded")
	wait_for ({ ["Cutoff"] = saved_cutoff })
	print_values ("after loading the user preset")
	check (near (value ("Cutoff"), saved_cutoff),
		string.format ("Cutoff reads the saved %.4f again (reads %.4f)", saved_cutoff, value ("Cutoff")))

	-- "Wobble" sets these; each differs from what the user preset left.
	local wobble = {
		["Morph"] = 0.5,
		["LFO Amt"] = 0.9,
		["Resonance"] = 0.4,
		["Cutoff"] = to_normalised (2500.0, 20.0, 20000.0, 0.28),
		["LFO Rate"] = to_normalised (5.0, 0.02, 12.0, 0.35),
	}
	for label, v in pairs (wobble) do
		if near (value (label), v) then
			check (false, label .. " differs from Wobble's value before Wobble is chosen")
		end
	end

	say ("step: load the factory preset 'Wobble'")
	local factory = plugin:preset_by_label ("Wobble")
	if not check (factory ~= nil and factory.valid and not factory.user, "Ardour lists the factory preset 'Wobble'") then return end
	check (plugin:load_preset (factory), "loading the factory preset returned and succeeded")
	wait_for (wobble)
	print_values ("after loading 'Wobble'")
	for _, label in ipairs ({ "Morph", "LFO Amt", "LFO Rate", "Cutoff", "Resonance" }) do
		check (near (value (label), wobble[label]),
			string.format ("%s reads Wobble's %.4f (reads %.4f)", label, wobble[label], value (label)))
	end
end

local ok, err = pcall (run)
if not ok then
	check (false, "the script ran without a Lua error: " .. tostring (err))
end

say ("step: close the session")
if Session ~= nil then close_session () end

if failures == 0 then
	say ("all checks passed")
else
	say (failures .. " check(s) failed")
end
