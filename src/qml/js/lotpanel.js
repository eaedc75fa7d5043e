.pragma library

// The lot panel's and the configuration selection window's decisions: plain
// functions of plain values, checked by tables without a window or a driver.

var maxLotQuantity = 32767

// The gauge: a lot of 0 still draws a scale.
function gaugeMaximum(lotQty) {
    return lotQty > 0 ? lotQty : 1
}

function gaugeTickStep(maximum) {
    return maximum < 10 ? 1 : Math.round(maximum / 10)
}

// A quantity typed into the selection window: a whole number the lot counter
// can hold, or the reason it cannot start.
function parseQuantity(text) {
    var s = String(text).trim()
    if (!/^[0-9]+$/.test(s))
        return { ok: false, value: 0,
                 message: "Lot Quantity must be a whole number from 1 to " + maxLotQuantity + "." }
    var n = parseInt(s, 10)
    if (n < 1 || n > maxLotQuantity)
        return { ok: false, value: 0,
                 message: "Lot Quantity must be a whole number from 1 to " + maxLotQuantity + "." }
    return { ok: true, value: n, message: "" }
}

// A location chosen in a file or folder dialog as a path for the controller:
// a drive path loses "file:///", a network path ("file://host/...") keeps its
// two leading slashes, an absolute path keeps its root.
function urlToPath(url) {
    var s = String(url)
    if (s.indexOf("file:") !== 0)
        return s
    if (/^file:\/\/\/[A-Za-z]:/.test(s))
        return s.substring(8)
    if (s.indexOf("file:///") === 0)
        return s.substring(7)
    return s.substring(5)
}

// Where a folder or database dialog starts for the path in its field.
function dialogStartUrl(path) {
    var s = String(path)
    if (s.charAt(0) === "\\")
        return "file:" + s
    if (s.charAt(0) === "/")
        return "file://" + s
    return "file:///" + s
}

// Buttons and sidebar per lot state. `files` null: left as the last status
// refresh set them.
function buttonStates(state, networkDb, lotActive) {
    switch (state) {
    case "running":
        return { start: false, abort: true, files: false, sidebar: false }
    case "paused":
        return { start: true, abort: true, files: false, sidebar: false }
    case "aborted":
        return { start: true, abort: false, files: null, sidebar: false }
    case "invalid":
        // one lot at a time: a lot waiting for the right driver is still running
        return { start: !lotActive, abort: true, files: false, sidebar: false }
    }
    return { start: true, abort: false, files: !networkDb, sidebar: true }
}

// "Start Lot Programming/Config Database": a paused lot resumes, otherwise the
// selection window opens.
function startAction(paused) {
    return paused > 0 ? "resume" : "select"
}

// "Abort Lot Programming" in two steps. Without a lot running there is
// nothing to pause: the panel returns to idle.
function abortAction(paused, lotActive) {
    if (!lotActive)
        return "idle"
    return paused < 1 ? "pause" : "abort"
}

// The notification box.
function noteTitle(color) {
    return color === "transparent" ? "LOT PROGRAMMING PROGRESS NOTIFICATION UPDATE..." : ""
}

function successTextColor(noteColor) {
    return noteColor === "transparent" ? "green" : "white"
}

function errorTextColor(noteColor) {
    if (noteColor === "transparent")
        return "red"
    return noteColor === "yellow" ? "black" : "white"
}

// notificationChanged(t): which text shows the report; null leaves both.
function noteTexts(t, reportFile) {
    if (t === 0)
        return { success: reportFile, successVisible: true, errorVisible: false }
    if (t === 20)
        return { error: reportFile, successVisible: false, errorVisible: true }
    return null
}

// The values shown for a configuration programmed once ("Program with
// Selection").
function programValues(row) {
    return {
        current: row.oprCurr + " mA",
        voltage: row.oprVolt + " Vdc",
        rangeValue: row.range + "(" + row.voltRange + ") (Vdc)"
    }
}

// The values shown when the controller's configuration record changes: a
// running lot's own configuration again, never what a driver or the program
// editor left in the record; null (the panel stays) without a lot.
function valuesAfterRecordChange(lotRow, morvaType) {
    if (lotRow === null || lotRow === undefined)
        return null
    return lotValues(lotRow, morvaType)
}

// The values shown for the configuration a lot starts with.
function lotValues(row, morvaType) {
    var mv1 = morvaType === "MV1"
    return {
        current: row.oprCurr + " mA",
        voltage: row.oprVolt + " Vdc",
        rangeCaption: mv1 ? "Range: " : "",
        rangeValue: mv1 ? row.range + "(" + row.oprVolt + ") (Vdc)" : ""
    }
}

// The selection table: key, heading and whether it is shown.
var configColumns = [
    { role: "desCription", title: "Config Description", shown: true },
    { role: "oprCurr", title: "Operating\nCurrent (mA)", shown: true },
    { role: "oprVolt", title: "Max Output\nVoltage (Vdc)", shown: true },
    { role: "range", title: "Driver\nRange Level", shown: true },
    { role: "ntcFunc", title: "NTC Functionality", shown: true },
    { role: "aFuncNum", title: "0-10V Transfer Function", shown: true },
    { role: "tFuncNum", title: "TRIAC Dimmer Function", shown: true },
    { role: "voltRange", title: "Output Voltage\nRange (Vdc)", shown: false },
    { role: "maxCurr", title: "Low Range Max\nCurrent (mA)", shown: true },
    { role: "maxCurrHi", title: "Hi Range Max\nCurrent (mA)", shown: true },
    { role: "ocVolt", title: "Open Ckt\nVoltage (Vdc)", shown: false },
    { role: "engineering", title: "Engineering\nParams by", shown: true },
    { role: "ntcRel", title: "NTC Release", shown: true },
    { role: "ntcTop", title: "NTC Top Point", shown: true },
    { role: "ntcBot", title: "NTC Bottom Point", shown: true },
    { role: "ntcMin", title: "NTC Minimum\n(%)", shown: true },
    { role: "offsCurr", title: "Offset\nCurrent (mA)", shown: false },
    { role: "offsVolt", title: "Offset\nVolt (VdC)", shown: false },
    { role: "ssCurr", title: "Soft Start\nfor Current (ms)", shown: false },
    { role: "ssVolt", title: "Soft Start\nfor Volt (ms)", shown: false },
    { role: "rdCurr", title: "Reset Delay\nCurrent (ms)", shown: false },
    { role: "rdVolt", title: "Reset Delay\nVolt (ms)", shown: false },
    { role: "dimStbDly", title: "Dimmer Stby\nDelay (ms)", shown: false },
    { role: "tsStbDly", title: "Transient Stby\nDelay (ms)", shown: false },
    { role: "dimSlewRate", title: "0-10V Dimmer\nSlew Rate (ms)", shown: false },
    { role: "aOutMin", title: "0-10V Output Minimum (mV)", shown: true },
    { role: "aSpMin", title: "0-10V Minimum Point (V)", shown: true },
    { role: "aSpMax", title: "0-10V Maximum Point (V)", shown: true },
    { role: "aShOff", title: "0-10V Off Point (V)", shown: true },
    { role: "aShOn", title: "0-10V On Point (V)", shown: true },
    { role: "tOutMin", title: "TRIAC Output Minimum (mV)", shown: true },
    { role: "tSpMin", title: "TRIAC Minimum Point (Deg)", shown: true },
    { role: "tSpMax", title: "TRIAC Maximum Point (Deg)", shown: true },
    { role: "tShOff", title: "TRIAC Off Point (Deg)", shown: true },
    { role: "tShOn", title: "TRIAC On Point (Deg)", shown: true }
]

// Room for a heading of bold 11 px text, by its longest line.
function headingWidth(title) {
    var lines = String(title).split("\n")
    var longest = 0
    for (var i = 0; i < lines.length; ++i)
        longest = Math.max(longest, lines[i].length)
    return Math.ceil(longest * 7.5) + 12
}

// The description column: room for the longest description (`measure` gives
// a text's width in pixels), never narrower than its heading and never wider
// than `most`; past that the cell elides and its tooltip shows the whole text.
function descriptionColumnWidth(rows, measure, heading, most) {
    var widest = 0
    for (var i = 0; i < rows.length; ++i)
        if (rows[i] && rows[i].desCription !== undefined && rows[i].desCription !== null)
            widest = Math.max(widest, measure(String(rows[i].desCription)))
    return Math.max(heading, Math.min(Math.ceil(widest) + 12, most))
}

// A cell of the selection table. The table is given its row count only and
// looks its cells up here: handing it 1,000 rows of 35 values as its model
// copied every value on each change of model.
function cellText(rows, row, role) {
    if (row < 0 || row >= rows.length || !rows[row])
        return ""
    var v = rows[row][role]
    return v !== undefined && v !== null ? String(v) : ""
}

// Row colours: the selection in blue, the others alternating.
function rowColor(selected, alternate) {
    if (selected)
        return "blue"
    return alternate ? "#F5F5F5" : "white"
}

// Delete and rename only where the list is the station's own to change.
function editButtonsShown(prodMode, networkDb) {
    return !prodMode && !networkDb
}

// The model list's entry for the connected driver's model, -1 when absent.
function modelIndex(models, rawModel) {
    for (var i = 0; i < models.length; ++i)
        if (models[i] === rawModel)
            return i
    return -1
}

// A copy of the table's rows without `index`.
function withoutRow(rows, index) {
    var r = []
    for (var i = 0; i < rows.length; ++i)
        if (i !== index)
            r.push(rows[i])
    return r
}

// A copy of the table's rows with the row at `index` described anew.
function renamedRows(rows, index, description) {
    var r = []
    for (var i = 0; i < rows.length; ++i) {
        var o = {}
        for (var k in rows[i])
            o[k] = rows[i][k]
        if (i === index)
            o.desCription = description
        r.push(o)
    }
    return r
}

// The line metrics group. A figure of -1 (or none) is not known yet: a dash.
function rateText(perHour) {
    if (perHour === undefined || perHour < 0)
        return "\u2014"
    return Math.round(perHour) + " /h"
}

function yieldText(m) {
    if (m === undefined || m.firstPassYield === undefined || m.firstPassYield < 0)
        return "\u2014"
    var y = m.firstPassYield
    // rounded to one decimal unless whole; yet 99.96 is not 100 % and 0.04 not 0 %
    var r = Math.round(y * 10) / 10
    if (y < 100 && r >= 100)
        r = 99.9
    else if (y > 0 && r <= 0)
        r = 0.1
    var shown = y === Math.round(y) ? String(y) : r.toFixed(1)
    return shown + " % (" + m.firstPassPassed + " of " + m.firstPassDrivers + ")"
}

// A failure code as the log's verdict writes it (binary); a mask too long for
// the panel in hexadecimal. `bits` is the binary text.
function failureCodeText(bits) {
    var s = String(bits)
    if (s.length <= 12)
        return "(" + s + ")"
    var hex = ""
    for (var end = s.length; end > 0; end -= 4)
        hex = parseInt(s.substring(Math.max(0, end - 4), end), 2).toString(16) + hex
    return "(0x" + hex.toUpperCase() + ")"
}

// Most frequent first, three at most.
function failuresText(failures) {
    if (failures === undefined || failures.length === 0)
        return "none"
    var parts = []
    for (var i = 0; i < failures.length && i < 3; ++i)
        parts.push(failureCodeText(failures[i].bits) + " \u00d7" + failures[i].count)
    if (failures.length > 3)
        parts.push("+" + (failures.length - 3) + " more")
    return parts.join(", ")
}

// Points the small plot shows: a long lot's latest drivers.
var cyclePlotLimit = 500

// The cycle plot: driver number against seconds, passes and failures apart,
// the axes with a little room above the slowest driver.
function cyclePlot(cycles) {
    var pass = [], fail = [], slowest = 0
    var list = cycles === undefined ? [] : cycles
    var first = Math.max(0, list.length - cyclePlotLimit)
    for (var i = first; i < list.length; ++i) {
        var p = { x: i + 1, y: list[i].seconds }
        if (list[i].pass)
            pass.push(p)
        else
            fail.push(p)
        slowest = Math.max(slowest, list[i].seconds)
    }
    var yMax = 10
    while (yMax < slowest * 1.1)
        yMax = yMax < 60 ? yMax + 10 : (yMax < 600 ? yMax + 60 : yMax * 2)
    return { pass: pass, fail: fail, xMin: first, xMax: Math.max(list.length + 1, first + 5),
             yMax: yMax }
}

// The ports offered for the label printer: every port but the driver's.
function printerPorts(all, driverPort) {
    var out = []
    for (var i = 0; i < all.length; ++i) {
        if (all[i] !== driverPort)
            out.push(all[i])
    }
    return out
}
