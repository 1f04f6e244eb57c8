-- Drives one headless Ardour session with VIRL for the Ardour tests: the steps come from the environment, the findings go to stdout as "virl ..." lines.
--
--   VIRL_SESSION   session folder          VIRL_FORMAT  LV2 or VST3
--   VIRL_STEPS     comma-separated steps:  new, open, wait, controls, kick-alone, toggle-automation, export,
--                  bypass, deactivate, save, lane-outputs, master-takes:PAIRS, record-midi:SECONDS,
--                  port-names
--                  (a step's argument follows a colon; PAIRS are output pairs joined by "+", 0 the main pair)
--   VIRL_EXPORT    WAV file for export, VIRL_EXPORT_SECONDS its length (8 s unless given)
-- Any failure raises a Lua error, which makes ardour7-lua exit with status 1.

local lv2Uri = "https://trevlor.audio/lv2/VIRL"
local vst3Uid = "ABCDEF019182FAEB547265765669726C"
local rate = 48000
local propertyAutomation = 8 -- ARDOUR::PluginPropertyAutomation, which Ardour 7's Lua does not name

local folder = assert (os.getenv ("VIRL_SESSION"), "VIRL_SESSION")
local format = assert (os.getenv ("VIRL_FORMAT"), "VIRL_FORMAT")
local name = "virl"

local function say (...)
	print ("virl " .. table.concat ({ ... }, "\t"))
end

-- The track that plays VIRL, and its VIRL insert.
local function virlTrack ()
	for route in Session:get_routes ():iter () do
		local proc = route:nth_plugin (0)
		if not proc:isnil () and proc:display_name () == "VIRL" then
			return route, proc
		end
	end
	error ("no VIRL in the session")
end

local function virl ()
	local _, proc = virlTrack ()
	return proc
end

-- Ardour connects new ports from its own thread, a moment after the track changed.
local function waitUntil (what, condition)
	for _ = 1, 100 do
		if condition () then
			return
		end
		ARDOUR.LuaAPI.usleep (20000)
	end
	error ("timed out waiting for " .. what)
end

-- Every control of the insert by its label, with the kind Ardour gives it.
local function controls (proc)
	local auto = proc:to_automatable ()
	local all = {}
	for param in auto:all_automatable_params ():iter () do
		local ac = auto:automation_control (param, false)
		all[#all + 1] = { ac = ac, label = ac:desc ().label, property = param:type () == propertyAutomation }
	end
	return all
end

local function byLabel (proc)
	local map = {}
	for _, c in ipairs (controls (proc)) do
		map[c.label] = c.ac
	end
	return map
end

-- LV2 properties hold the plug-in's own units; VST3 parameters are 0..1 in Ardour.
local function setValue (ac, plain, lower, upper)
	local value = plain
	if format == "VST3" then
		value = (plain - lower) / (upper - lower)
	end
	ac:set_value (value, PBD.GroupControlDisposition.NoGroup)
end

local steps = {}

function steps.new ()
	assert (create_session (folder, name, rate), "could not create the session")
	local info
	if format == "LV2" then
		info = ARDOUR.LuaAPI.new_plugin_info (lv2Uri, ARDOUR.PluginType.LV2)
	else
		info = ARDOUR.LuaAPI.new_plugin_info (vst3Uid, ARDOUR.PluginType.VST3)
	end
	assert (not info:isnil (), format .. " VIRL is not known to Ardour")
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "VIRL",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	assert (tracks:size () == 1, "no track")
	virl ()
end

function steps.open ()
	assert (load_session (folder, name), "could not open the session")
	virl ()
end

-- Let the engine run the plug-in for a while, as a user's session would before the next step.
function steps.wait ()
	ARDOUR.LuaAPI.usleep (400000)
end

function steps.controls ()
	local proc = virl ()
	say ("latency", proc:signal_latency ())
	for _, c in ipairs (controls (proc)) do
		local d = c.ac:desc ()
		local list = c.ac:alist ()
		local discrete = not list:isnil () and list:interpolation () == Evoral.InterpolationStyle.Discrete
		say ("control", c.property and "property" or "parameter", c.label, c.ac:get_value (), d.lower, d.upper,
			d.normal, tostring (d.toggled), tostring (d.integer_step), tostring (discrete))
	end
end

-- KICK alone, without the record's crackle, so each kick's onset stands out.
steps["kick-alone"] = function ()
	local c = byLabel (virl ())
	for _, lane in ipairs ({ "BAS", "KLICK", "TICK", "RÖST", "TON", "LUFT", "SPÖKE" }) do
		setValue (assert (c[lane .. " tyst"], lane .. " tyst"), 1, 0, 1)
	end
	setValue (assert (c["Skiva"], "Skiva"), 0, 0, 1)
end

-- KICK's tyst switch off at 2 s and on at 5.75 s. Between the two points a switch holds its value;
-- a ramp would cross the middle at 3.875 s.
steps["toggle-automation"] = function ()
	local tyst = assert (byLabel (virl ())["KICK tyst"], "KICK tyst")
	local list = tyst:alist ()
	list:add (Temporal.timepos_t (2 * rate), 0, false, true)
	list:add (Temporal.timepos_t (math.floor (5.75 * rate)), 1, false, true)
	tyst:set_automation_state (ARDOUR.AutoState.Play)
	say ("tyst-at-3.875", list:eval (Temporal.timepos_t (math.floor (3.875 * rate))))
end

-- The master bus from the session's start as a 24-bit WAV without dither (VIRL_EXPORT,
-- VIRL_EXPORT_SECONDS long), with the "VIRL test" preset the test installs in Ardour's configuration.
function steps.export ()
	local out = assert (os.getenv ("VIRL_EXPORT"), "VIRL_EXPORT")
	local seconds = tonumber (os.getenv ("VIRL_EXPORT_SECONDS") or "8")
	local dir, file = out:match ("^(.*)/([^/]+)%.wav$")
	local export = Session:simple_export ()
	export:set_name (file)
	export:set_folder (dir)
	export:set_range (0, math.floor (seconds * rate))
	assert (export:set_preset ("0d9e8f7a-6b5c-4d3e-a2f1-908172635445"), "no \"VIRL test\" export preset")
	assert (export:check_outputs (), "no outputs to export")
	assert (export:run_export (), "the export failed")
	say ("exported", out)
end

-- Strict I/O off, as a user turns it off in the track's context menu: the track then takes every
-- output of its instrument, and Ardour connects them all to the master bus. For more than two
-- outputs Ardour picks its VBAP panner, which spreads every output over all of them; bypassed (the
-- panner's context menu) it hands each output on unchanged.
steps["lane-outputs"] = function ()
	local track = virlTrack ()
	track:set_strict_io (false)
	track:panner_shell ():set_bypassed (true)
	local out = track:output ()
	local ports = out:n_ports ():n_audio ()
	say ("outputs", ports)
	waitUntil ("every output to reach the master bus", function ()
		for i = 0, ports - 1 do
			if not out:audio (i):connected () then
				return false
			end
		end
		return true
	end)
end

-- The names Ardour gives VIRL's audio outputs (its pin view and port lists show them) and the
-- groups it puts them in: from the port names as LV2, from the output buses as VST3.
steps["port-names"] = function ()
	local plugin = virl ():to_insert ():plugin (0)
	local audio = ARDOUR.DataType ("audio")
	local names, groups = {}, {}
	for i = 0, 17 do
		local port = plugin:describe_io_port (audio, false, i)
		table.insert (names, port.name)
		table.insert (groups, port.group_name)
	end
	say ("output-names", table.unpack (names))
	say ("output-groups", table.unpack (groups))
end

-- The master bus hears only the VIRL track's output pairs named (0 is the main pair, 1 KICK's, ...).
steps["master-takes"] = function (pairs)
	local out = virlTrack ():output ()
	local master = Session:master_out ():input ()
	out:disconnect_all (nil)
	for pair in string.gmatch (pairs, "[^+]+") do
		for side = 0, 1 do
			local port = out:audio (2 * tonumber (pair) + side)
			assert (not port:isnil (), "the track has no output pair " .. pair)
			assert (port:connect (master:audio (side):name ()) == 0, "could not connect " .. port:name ())
		end
	end
end

-- A second MIDI track records the VIRL track's MIDI output while the transport rolls for the given
-- seconds from the start; every recorded note is printed as
-- "note <channel 1..16> <number> <velocity> <start in beats> <length in beats>".
steps["record-midi"] = function (seconds)
	-- Without its input connected automatically, so only VIRL plays into it.
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), true, ARDOUR.PluginInfo (), nil, nil, 1, "Hits",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false)
	assert (tracks:size () == 1, "no MIDI track")
	local recorder = tracks:front ()
	local input = recorder:input ()
	local midiOut = virlTrack ():output ():midi (0)
	assert (not midiOut:isnil (), "the VIRL track has no MIDI output")
	assert (midiOut:connect (input:midi (0):name ()) == 0, "could not connect the MIDI output")

	recorder:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (math.floor (tonumber (seconds) * 1e6))
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	local playlist = recorder:playlist ()
	waitUntil ("the take", function () return playlist:region_list ():size () > 0 end)

	local beats = function (b)
		local whole, ticks = b:str ():match ("^(%d+):(%d+)$")
		return tonumber (whole) + tonumber (ticks) / Temporal.ticks_per_beat
	end
	for region in playlist:region_list ():iter () do
		say ("take", region:position ():samples (), region:length ():samples ())
		for note in ARDOUR.LuaAPI.note_list (region:to_midiregion ():model ()):iter () do
			say ("note", note:channel () + 1, note:note (), note:velocity (), beats (note:time ()), beats (note:length ()))
		end
	end
end

function steps.bypass ()
	local proc = virl ()
	proc:to_insert ():enable (false)
	assert (not proc:to_insert ():enabled (), "still enabled")
end

function steps.deactivate ()
	local proc = virl ()
	proc:deactivate ()
	assert (not proc:active (), "still active")
end

function steps.save ()
	assert (Session:save_state ("") == 0, "could not save")
end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the Dummy backend did not start")
for step in string.gmatch (assert (os.getenv ("VIRL_STEPS"), "VIRL_STEPS"), "[^,]+") do
	local name, argument = step:match ("^([^:]+):?(.*)$")
	assert (steps[name], "no step " .. step) (argument)
	say ("step", step)
end
close_session ()
say ("done")
