-- Prints the playlist mpv read, as JSON, when it is about to open the first entry, and quits
-- before anything is opened.
local utils = require 'mp.utils'
mp.register_event("start-file", function()
    print("PLAYLIST " .. utils.format_json(mp.get_property_native("playlist")))
    mp.command("quit")
end)
