-- Run by ardour-lv2.sh through ardour7-lua (Ardour's headless Lua session),
-- twice: "ardour-lv2.lua FOLDER create" creates a session in FOLDER, checks
-- the instrument there, chooses "Wobble", sets Cutoff and saves;
-- "ardour-lv2.lua FOLDER reopen" opens that session again and checks that
-- every value came back. Ardour 7.3's Lua session crashes or freezes when one
-- run closes a session and opens another, so each run opens just one, as a
-- user who quits Ardour and starts it again does.
--
-- Ardour counts an LV2's parameters two ways: the Evoral.Parameter of a
-- control carries the plug-in's port index, where the audio and MIDI ports
-- come first, while nth_parameter and get_processor_param count the control
-- inputs alone. Each value is read both ways: the control is what Ardour's
-- mixer shows and saves, the port value is what the instrument runs with.
--
-- Ardour 7.3's Lua bindings give neither a control's text nor its unit. The
-- descriptor's print format is what Ardour prints a value with, unit
-- included, so it stands for both.
--
-- Each step prints a line before it starts, so that the script that runs us
-- can name the step a frozen Ardour stopped in. The last line is "all checks
-- passed" only when every check did.

local session_dir = arg[1]
local mode = arg[2]
local failures = 0

local URI = "https://kolt.audio/plugins/zeph"

-- In the instrument's order, with the values a new instance starts with.
local params = {
	{ name = "Morph",      default = 0.6,   lower = 0,     upper = 1 },
	{ name = "LFO Amt",    default = 0.2,   lower = 0,     upper = 1 },
	{ name = "LFO Rate",   default = 0.7,   lower = 0.02,  upper = 12,    log = true, unit = "Hz" },
	{ name = "Detune",     default = 0.3,   lower = 0,     upper = 1 },
	{ name = "Cutoff",     default = 10000, lower = 20,    upper = 20000, log = true, unit = "Hz" },
	{ name = "Resonance",  default = 0.15,  lower = 0,     upper = 1 },
	{ name = "Env Amount", default = 0.3,   lower = 0,     upper = 1 },
	{ name = "Attack",     default = 0.01,  lower = 0.001, upper = 5,     log = true, unit = "s" },
	{ name = "Decay",      default = 0.4,   lower = 0.001, upper = 5,     log = true, unit = "s" },
	{ name = "Sustain",    default = 0.75,  lower = 0,     upper = 1 },
	{ name = "Release",    default = 0.35,  lower = 0.001, upper = 8,     log = true, unit = "s" },
	{ name = "Drive",      default = 0.15,  lower = 0,     upper = 1 },
	{ name = "Volume",     default = -9,    lower = -60,   upper = 6,     unit = "dB" },
}

local factory_presets = {
	"Moving Saw", "Glass Morph", "Square Bite", "Wobble", "Vox Morph", "Deep Table", "Air Sine",
}

-- What "Wobble" sets; it leaves every other value as it was.
local wobble = { ["Morph"] = 0.5, ["LFO Amt"] = 0.9, ["LFO Rate"] = 5, ["Cutoff"] = 2500, ["Resonance"] = 0.4 }

local changed_cutoff = 800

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

-- Ardour stores a value as a float; a relative tolerance covers that for a
-- 0.001 s attack as well as for a 20 kHz cutoff.
local function near (a, b)
	return a ~= nil and b ~= nil and math.abs (a - b) <= 1e-4 * math.max (math.abs (b), 1e-6)
end

-- Every parameter's value: the defaults with the given ones on top.
local function values_with (changes)
	local v = {}
	for _, p in ipairs (params) do v[p.name] = p.default end
	for _, c in ipairs (changes) do
		for name, value in pairs (c) do v[name] = value end
	end
	return v
end

-- The instrument's controls on the insert, by name, after checking that
-- Ardour lists exactly the thirteen in the instrument's order.
local function find_controls (proc)
	local insert = proc:to_insert ()
	local plugin = insert:plugin (0)
	if not check (plugin:unique_id () == URI, "the insert holds " .. URI .. " (holds " .. plugin:unique_id () .. ")") then
		return nil
	end
	local controls = {}
	local listed = {}
	local j = 0
	while true do
		local port, refs = plugin:nth_parameter (j, false)
		if not refs[2] then break end
		local ac = insert:to_automatable ():automation_control (
			Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
		if ac:isnil () then
			check (false, "control input " .. j .. " (port " .. port .. ") has an automation control")
			return nil
		end
		listed[#listed + 1] = ac:name ()
		controls[ac:name ()] = { index = j, ac = ac }
		j = j + 1
	end
	local expected = {}
	for _, p in ipairs (params) do expected[#expected + 1] = p.name end
	if not check (table.concat (listed, ", ") == table.concat (expected, ", "),
			"Ardour lists the parameters " .. table.concat (expected, ", ")
			.. " (lists " .. table.concat (listed, ", ") .. ")") then
		return nil
	end
	return controls
end

-- A value as Ardour prints it, or nothing for a parameter without a format.
local function shown (ac, v)
	local fmt = ac:desc ().print_fmt
	if fmt == "" then return "" end
	local ok, text = pcall (string.format, fmt, v)
	return ok and (" '" .. text .. "'") or ""
end

-- Prints what Ardour shows for every parameter and checks it against the
-- expected values: the control and the plug-in's port must both hold them.
local function expect_values (proc, controls, expected, when)
	say ("values " .. when .. ":")
	for _, p in ipairs (params) do
		local c = controls[p.name]
		local control = c.ac:get_value ()
		local port = ARDOUR.LuaAPI.get_processor_param (proc, c.index, true)
		say (string.format ("  %-10s %-12.6g%s (plug-in port %.6g)", p.name, control, shown (c.ac, control), port))
	end
	for _, p in ipairs (params) do
		local c = controls[p.name]
		local control = c.ac:get_value ()
		local port = ARDOUR.LuaAPI.get_processor_param (proc, c.index, true)
		check (near (control, expected[p.name]) and near (port, expected[p.name]),
			string.format ("%s %s is %g (control %g, plug-in port %g)", p.name, when, expected[p.name], control, port))
	end
end

local function wait_for_cycles ()
	if not ARDOUR.LuaAPI.wait_for_process_callback (2, 5000) then
		check (false, "Ardour's engine runs process cycles")
	end
end

-- Every value once "Wobble" is loaded and Cutoff set.
local saved = values_with ({ wobble, { ["Cutoff"] = changed_cutoff } })

local function create ()
	say ("step: start the dummy engine and create a session")
	AudioEngine:set_backend ("None (Dummy)", "", "")
	if not check (create_session (session_dir, "zeph", 48000) ~= nil and Session ~= nil, "session created") then
		return
	end

	say ("step: add a MIDI track with KOLT ZEPH (LV2)")
	local tracks = Session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, ARDOUR.PluginInfo (), nil, nil, 1, "Zeph",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if not check (tracks:size () == 1, "MIDI track added") then return end
	local track = tracks:front ()

	local proc = ARDOUR.LuaAPI.new_plugin (Session, URI, ARDOUR.PluginType.LV2, "")
	if not check (not proc:isnil (), "Ardour knows the LV2 " .. URI) then return end
	if not check (track:add_processor_by_index (proc, 0, nil, true) == 0, "plug-in added to the track") then return end
	local plugin = proc:to_insert ():plugin (0)
	check (plugin:name () == "KOLT ZEPH", "the plug-in is named 'KOLT ZEPH' (named '" .. plugin:name () .. "')")

	say ("step: read the parameters of a new instance")
	local controls = find_controls (proc)
	if not controls then return end
	for _, p in ipairs (params) do
		local d = controls[p.name].ac:desc ()
		local log = p.log or false
		check (near (d.lower, p.lower) and near (d.upper, p.upper) and near (d.normal, p.default) and d.logarithmic == log,
			string.format ("%s ranges %g..%g%s with default %g (Ardour: %g..%g%s, default %g)",
				p.name, p.lower, p.upper, log and " logarithmic" or "", p.default,
				d.lower, d.upper, d.logarithmic and " logarithmic" or "", d.normal))
		if p.unit then
			check (d.print_fmt:match (" " .. p.unit .. "$") ~= nil,
				string.format ("%s is printed in %s (format '%s')", p.name, p.unit, d.print_fmt))
		end
	end
	expect_values (proc, controls, values_with ({}), "in a new instance")

	say ("step: list the presets")
	local listed = {}
	local count = 0
	for preset in plugin:get_info ():get_presets (false):iter () do
		count = count + 1
		listed[preset.label] = preset
		say (string.format ("  preset '%s' %s%s", preset.label, preset.uri, preset.user and " (user)" or ""))
	end
	check (count == #factory_presets, string.format ("Ardour lists %d presets (lists %d)", #factory_presets, count))
	for n, label in ipairs (factory_presets) do
		local preset = listed[label]
		local uri = URI .. ":preset" .. n
		if check (preset ~= nil and preset.valid and preset.uri == uri, "Ardour lists '" .. label .. "' as " .. uri) then
			check (not preset.user, "'" .. label .. "' is a factory preset, not a user preset Ardour would offer to delete")
		end
	end

	say ("step: load the factory preset 'Wobble'")
	for name, v in pairs (wobble) do
		if near (controls[name].ac:get_value (), v) then
			check (false, name .. " differs from Wobble's value before Wobble is loaded")
		end
	end
	local factory = plugin:preset_by_label ("Wobble")
	if not check (factory ~= nil and factory.valid, "Ardour finds 'Wobble' by its label") then return end
	check (plugin:load_preset (factory), "loading 'Wobble' succeeded")
	wait_for_cycles ()
	local last = plugin:last_preset ()
	check (last.valid and last.label == "Wobble" and not last.user,
		string.format ("Ardour names 'Wobble' as the preset in use, a factory preset (names '%s', user %s)",
			tostring (last.label), tostring (last.user)))
	expect_values (proc, controls, values_with ({ wobble }), "after loading 'Wobble'")

	say ("step: set Cutoff from Ardour")
	controls["Cutoff"].ac:set_value (changed_cutoff, PBD.GroupControlDisposition.NoGroup)
	wait_for_cycles ()
	expect_values (proc, controls, saved, "after setting Cutoff")

	say ("step: save the session")
	check (Session:save_state ("", false, false, false, false, false) == 0, "session saved")
end

local function reopen ()
	say ("step: start the dummy engine and reopen the session")
	AudioEngine:set_backend ("None (Dummy)", "", "")
	if not check (load_session (session_dir, "zeph") ~= nil and Session ~= nil, "session reopened") then return end
	local route = Session:route_by_name ("Zeph")
	if not check (not route:isnil (), "the track 'Zeph' is back") then return end
	local reopened = route:nth_plugin (0)
	if not check (not reopened:isnil () and not reopened:to_insert ():isnil (), "the track holds its plug-in again") then return end
	local controls = find_controls (reopened)
	if not controls then return end
	wait_for_cycles ()
	expect_values (reopened, controls, saved, "after reopening")
end

local function run ()
	if not session_dir or session_dir == "" then
		check (false, "a session folder is given")
	elseif mode == "create" then
		create ()
	elseif mode == "reopen" then
		reopen ()
	else
		check (false, "the mode is 'create' or 'reopen' (is '" .. tostring (mode) .. "')")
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
