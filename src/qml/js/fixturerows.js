.pragma library

// The fixture rows' decisions, for a lot run over several fixtures: the
// lamp's colour (a role of the theme), the port's short name and the text
// beside the lamp.

// Whether the rows are shown: only a gang of more than one fixture, so a
// station with one fixture keeps its panel as it is.
function shown(gang) {
    return gang !== null && gang !== undefined && gang.count > 1
}

// The theme's colour for a lamp. What the station cannot vouch for never
// looks like a pass.
function lampRole(lamp) {
    switch (lamp) {
    case "pass":
        return "passColor"
    case "warning":
        return "warningColor"
    case "fail":
    case "absent":
        return "failColor"
    case "reading":
    case "programming":
        return "busyColor"
    case "waiting":
        return "waitingColor"
    case "ready":
    case "done":
        return "lampIdleColor"
    }
    return "lampIdleColor"
}

// "/dev/ttyUSB0" as "ttyUSB0", "/dev/pts/7" as "pts/7", "\\.\COM12" as
// "COM12": a row is narrow and the ports share their folder.
function portName(port) {
    var s = String(port === undefined || port === null ? "" : port)
    if (s.indexOf("/dev/") === 0)
        return s.substring(5)
    var cut = Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\"))
    return cut >= 0 ? s.substring(cut + 1) : s
}

// The text beside the lamp: the verdict once there is one, else what the
// fixture is doing. An adapter gone says so, whatever its last verdict.
function stateText(lamp, verdict) {
    var v = verdict === undefined || verdict === null ? "" : String(verdict)
    switch (lamp) {
    case "absent":
        return "Adapter gone"
    case "empty":
        return "No driver"
    case "reading":
        return "Reading"
    case "programming":
        return "Programming"
    case "waiting":
        return "Waiting"
    case "ready":
        return "Ready"
    case "done":
        return "Done"
    case "pass":
        return v !== "" ? v : "Pass"
    case "warning":
        return v !== "" ? v : "Warning"
    case "fail":
        return v !== "" ? v : "Fail"
    }
    return v !== "" ? v : "Unknown"
}

// The text's colour role: failures and a missing adapter in red, the rest
// plain.
function textRole(lamp) {
    return lamp === "fail" || lamp === "absent" ? "failColor" : "labelColor"
}

// The notification box's height with the rows above it: the rows take their
// room from the box, never from the buttons below, down to a box that still
// holds a line or two.
var noteMinimum = 72

function noteHeight(full, rowsHeight) {
    return Math.max(noteMinimum, full - Math.max(0, rowsHeight))
}

// "Select Port Manually": with several fixtures each controller keeps the port
// it was started on, so nothing is chosen and the operator is told why;
// otherwise the chooser opens, or a manual choice is released.
function portButtonAction(gang, manual) {
    if (shown(gang)) {
        var names = []
        var f = gang.fixtures
        for (var i = 0; f !== undefined && f !== null && i < f.length; ++i)
            names.push(portName(f[i].port))
        return { action: "keep",
                 message: "Port not changed: each fixture keeps the port it was started on ("
                          + names.join(", ") + ")" }
    }
    return { action: manual ? "release" : "choose", message: "" }
}

// The ports offered for the label printer: never a fixture's.
function withoutFixtures(ports, gang) {
    if (!shown(gang))
        return ports
    var taken = {}
    var f = gang.fixtures
    for (var i = 0; f !== undefined && f !== null && i < f.length; ++i)
        taken[f[i].port] = true
    var out = []
    for (var j = 0; j < ports.length; ++j) {
        if (taken[ports[j]] !== true)
            out.push(ports[j])
    }
    return out
}
