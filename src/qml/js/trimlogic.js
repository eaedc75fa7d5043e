.pragma library

// The driver program editor's decisions: which groups and curve a driver
// opens with, the curve presets, the chart geometry and the values handed to
// the controller. Plain functions of plain values, checked by tables.

var triacCountsPerDegree = 55.5556
// every value the driver receives travels as one 16-bit word
var fieldMax = 65535

var analogCurveNames = [
    "1%  w/  Dim-to-Off (Default)",
    "1%  w/o Dim-to-Off",
    "10% w/  Dim-to-Off",
    "10% w/o Dim-to-Off",
    "Log",
    "ANSI C137.1",
    "ESS Linear",
    "Programmable - User Defined"
]
// the short list of boards that cannot hold the 1 % and 10 % curves starts here
var shortListFirst = 4
var logIndex = 4
var essIndex = 6
var programmableIndex = 7

// the two kinds of dimming curve
var analogDimmer = 0
var triacDimmer = 1

var ntcChoices = ["Disabled", "Enabled with Flash", "Enabled no Flash"]

var colors = {
    full: "#FDFD00",
    dimming: "#FDD100",
    minimum: "#FD9800",
    off: "#000000",
    maxLabel: "#D4D000",
    on: "#008000",
    offMarker: "#FF0000",
    message: "#af1e23",
    ntcThrottle: "#FD9800",
    ntcRecovery: "#008000"
}

// Step, suffix, maximum and decimals of the curve values by dimmer type.
function valueType(dimmerType, isolated) {
    if (dimmerType === triacDimmer)
        return { step: 1, suffix: "°", maximum: 180, maxThresholdMax: 180, decimals: 0 }
    return { step: 0.01, suffix: " V", maximum: 10, maxThresholdMax: isolated ? 8.7 : 10,
             decimals: 2 }
}

// The 0-10 V presets in curve-index order.
function basePresets() {
    function row(fn, outMin, minIn, maxIn, maxInIso, off, on) {
        return { fn: fn, outMin: outMin, minIn: minIn, maxIn: maxIn, maxInIso: maxInIso,
                 off: off, on: on }
    }
    return [
        row(0, 1, 1.5, 9, 8.2, 0.7, 0.9),
        row(0, 1, 1.5, 9, 8.2, 0, 0),
        row(1, 10, 1.5, 9, 8.2, 0.7, 0.9),
        row(1, 10, 1.5, 9, 8.2, 0, 0),
        row(2, 1, 1.5, 9.2, 8.2, 0.7, 0.9),
        row(3, 1, 1.5, 9, 8.2, 0.5, 0.7),
        row(4, 1, 0.1, 10, 8.5, 0, 0),
        row(4, 1, 1.5, 9, 8.2, 0, 0)
    ]
}

// Presets with the driver's own values: the programmable row takes all of
// them, the log row its thresholds (and its minimum when the driver holds it).
// `a` is a program's 0-10 V curve.
function presetsFor(a) {
    var p = basePresets()
    var prog = p[programmableIndex]
    prog.outMin = a.outMin
    prog.maxIn = a.maxThr
    prog.maxInIso = a.maxThr
    prog.minIn = a.minThr
    prog.off = a.off
    prog.on = a.on
    var log = p[logIndex]
    log.minIn = a.minThr
    log.off = a.off
    log.on = a.on
    if (a.curve === 2)
        log.outMin = a.outMin
    return p
}

// Curve index a program's 0-10 V curve `a` opens on, and how editable it is.
function curveIndexForFunction(a) {
    var fn = Math.min(Math.max(Math.floor(a.curve), 0), 4)
    var r = { index: 0, userEditable: false, logEdit: false }
    switch (fn) {
    case 0:
        r.index = a.off === 0 ? 1 : 0
        break
    case 1:
        r.index = a.off === 0 ? 3 : 2
        break
    case 2:
        r.index = logIndex
        r.logEdit = true
        break
    case 3:
        r.index = 5
        break
    case 4:
        if (a.off === 0 && a.on === 0 && a.maxThr === 10 && a.minThr === 0.1
                && Math.round(a.outMin) === 1) {
            r.index = essIndex
        } else {
            r.index = programmableIndex
            r.userEditable = true
        }
        break
    }
    return r
}

function functionForCurveIndex(index) {
    return [0, 0, 1, 1, 2, 3, 4, 4][index]
}

// The 0-10 V curve "Program" hands back. With the dimmer group shown, the
// edited set `e` (curveIndex and the curve values), its curve index made the
// driver's function. With it hidden (MV1, or no 0-10 V curve shown) the
// operator could not change it: the curve as loaded (`l`), so the
// verification read finds it.
function analogToProgram(l, e, shown) {
    if (!shown)
        return curveSet(l, { curve: l.curve })
    return curveSet(e, { curve: functionForCurveIndex(e.curveIndex) })
}

// Editability of a curve chosen in the list.
function curveEditing(index) {
    return { userEditable: index === programmableIndex, logEdit: index === logIndex }
}

function curveList(shortList) {
    return shortList ? analogCurveNames.slice(shortListFirst) : analogCurveNames.slice()
}

function listPosition(index, shortList) {
    return shortList ? Math.max(index - shortListFirst, 0) : index
}

function curveIndexForPosition(position, shortList) {
    return shortList ? position + shortListFirst : position
}

// Values a preset row loads into the spin boxes.
function rowValues(row, isolated) {
    return { maxThr: isolated ? row.maxInIso : row.maxIn, minThr: row.minIn, outMin: row.outMin,
             off: row.off, on: row.on }
}

// Which of range, current and voltage groups a family shows.
function groupsFor(morvaType, cvAware) {
    if (morvaType === "MV1")
        return { range: true, current: true, voltage: false }
    if (cvAware)
        return { range: false, current: false, voltage: true }
    return { range: false, current: true, voltage: false }
}

function rangeButtonTexts(hiMaxV, hiMaxI, loMaxV, loMaxI) {
    return {
        high: "High (" + hiMaxV + " V) (" + hiMaxI / 2 + " to " + hiMaxI + " mA)",
        low: "Low (" + loMaxV + " V) (" + loMaxI / 2 + " to " + loMaxI + " mA)"
    }
}

function cvMinimumVolt(hiMaxVolt) {
    return Math.floor(hiMaxVolt * 0.625)
}

// `checkedRangeText` is the text of the checked range button (MV1 only).
function rangeCaption(morvaType, cvAware, hiMaxV, loMaxI, wide, checkedRangeText) {
    if (morvaType === "MV1")
        return checkedRangeText
    if (cvAware)
        return "(" + cvMinimumVolt(hiMaxV) + " V - " + hiMaxV + " V)"
    return "(" + loMaxI / (wide ? 3 : 2) + " mA to " + loMaxI + " mA)"
}

// Operating current check: a third of the maximum with a wide range, else half.
function currentCheck(oprcurr, currMax, wide) {
    var floor = currMax / (wide ? 3 : 2)
    if (oprcurr < floor)
        return { ok: false, message: "Please enter a current from: " + floor + " mA to "
                                     + currMax + " mA" }
    return { ok: true, message: "" }
}

// y axis of the 0-10 V chart for constant-voltage drivers.
function cvYAxis(hiMaxVolt) {
    switch (hiMaxVolt) {
    case 12:
        return { max: 13, ticks: 14 }
    case 24:
        return { max: 26, ticks: 14 }
    case 32:
        return { max: 34, ticks: 18 }
    case 48:
        return { max: 50, ticks: 11 }
    }
    return { max: hiMaxVolt + 2, ticks: (hiMaxVolt + 2) / 2 + 1 }
}

function yAxisFor(cvAware, hiMaxVolt) {
    return cvAware ? cvYAxis(hiMaxVolt) : { max: 110, ticks: 12 }
}

function cvVolts(loMaxVolt, oprVolt, percent) {
    return loMaxVolt + (oprVolt - loMaxVolt) * percent / 100
}

// Output level of a percentage: percent, or volts on constant-voltage drivers.
// `o` holds cvAware, loMaxVolt, oprVolt.
function outputLevel(percent, o) {
    return o.cvAware ? cvVolts(o.loMaxVolt, o.oprVolt, percent) : percent
}

function outputMaximum(o) {
    return o.cvAware ? o.oprVolt : 100
}

// The 0-10 V transfer curve from the spin values `v` (maxThr, minThr, outMin, off).
function analogCurve(v, o) {
    var top = outputMaximum(o)
    var low = outputLevel(v.outMin, o)
    return [
        { x: 0, y: 0 }, { x: v.off, y: 0 }, { x: v.off, y: low }, { x: v.minThr, y: low },
        { x: v.maxThr, y: top }, { x: 10, y: top }
    ]
}

var logInputs = [0, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500,
                 7000, 7700, 8500, 9200, 10000]
var logOutputs = [0, 0, 289, 594, 917, 1259, 1623, 2013, 2431, 2883, 3374, 3912, 4507, 5172,
                  6258, 7825, 10000, 10000]
var logInputsIsolated = [0, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000,
                         6500, 7000, 7500, 8200, 9200, 10000]
var logOutputsIsolated = [0, 289, 594, 917, 1259, 1623, 2013, 2431, 2883, 3374, 3912, 4507,
                          5172, 6258, 7825, 10000, 10000, 10000]

// The log table a dialog starts with; logCurve may zero its outputs.
function logTable(isolated) {
    return {
        inputs: (isolated ? logInputsIsolated : logInputs).slice(),
        outputs: (isolated ? logOutputsIsolated : logOutputs).slice(),
        isolated: isolated
    }
}

// The log curve for a minimum output (percent) and off threshold (V): the
// points, the minimum threshold the curve meets the minimum at (V), and the
// table with the outputs below the off threshold set to 0 for good.
function logCurve(table, outMin, off, o) {
    var outputs = table.outputs.slice()
    var floor = outMin * 100
    var offMv = off * 1000
    var minThr = 0
    var points = []
    var stepped = false
    for (var i = 0; i < table.inputs.length; ++i) {
        var input = table.inputs[i]
        if (input <= offMv) {
            outputs[i] = 0
            points.push({ x: input / 1000, y: 0 })
        } else if (!stepped) {
            stepped = true
            points.push({ x: off, y: 0 })
            points.push({ x: off, y: outputLevel(outMin, o) })
        }
        var compared = o.cvAware && !table.isolated ? outputs[i] / 10 : outputs[i]
        var out = outputs[i]
        if (compared <= floor) {
            minThr = input / 1000
            out = floor
        }
        if (input > offMv)
            points.push({ x: input / 1000, y: outputLevel(out / 100, o) })
    }
    return {
        points: points,
        minThreshold: minThr,
        table: { inputs: table.inputs, outputs: outputs, isolated: table.isolated }
    }
}

// Bounds of the on threshold: above the off threshold when dim to off is on.
function onThresholdBounds(off, dimmerType, editable, typeMaximum) {
    var editableTriac = editable && dimmerType === triacDimmer
    if (off === 0)
        return { min: 0, max: editableTriac ? 0 : typeMaximum }
    return { min: off + (editableTriac ? 5 : 0.01), max: typeMaximum }
}

// Switching dim to off on or off. `v` holds the spin values; returns the new ones.
function dimToOffSwitched(v, enabled, dimmerType, editable) {
    var r = { maxThr: v.maxThr, minThr: v.minThr, outMin: v.outMin, off: v.off, on: v.on }
    if (!enabled) {
        r.off = 0
        r.on = 0
        return r
    }
    if (dimmerType === analogDimmer && editable && v.off === 0) {
        r.off = 0.7
        r.on = 0.9
        r.minThr = Math.max(r.minThr, 0.7)
        r.maxThr = Math.max(r.maxThr, 0.7)
    }
    return r
}

var triacLabelColors = {
    Max: colors.maxLabel,
    Dimming: colors.dimming,
    Min: colors.minimum,
    Off: colors.off
}
// closest two region names may stand, in degrees, and how far they keep
// from the ends of a half-cycle
var triacLabelGap = 22
var triacLabelMargin = 8

// Places labels (sorted by `at`) at least `gap` apart within lo..hi.
function spreadLabels(labels, gap, lo, hi) {
    var r = []
    for (var i = 0; i < labels.length; ++i) {
        var at = Math.max(labels[i].at, lo)
        if (i > 0)
            at = Math.max(at, r[i - 1].at + gap)
        r.push({ name: labels[i].name, at: at, color: labels[i].color })
    }
    for (var j = r.length - 1; j >= 0; --j) {
        var limit = j === r.length - 1 ? hi : r[j + 1].at - gap
        r[j].at = Math.min(r[j].at, limit)
    }
    return r
}

// Regions of the TRIAC chart for one half-cycle (the other is the same, 180
// later), their names centred over them, and the on marker. A leading-edge
// dimmer's angles are mirrored and its half-cycle runs 0 to 180; a
// trailing-edge one runs 180 to 0.
function triacRegions(v, leading) {
    function m(a) {
        return leading ? 180 - a : a
    }
    var origin = leading ? 0 : 180
    var end = leading ? 180 : 0
    var maxA = m(v.maxThr), minA = m(v.minThr), offA = m(v.off)
    var regions = [
        { name: "Max", from: origin, to: maxA, color: colors.full },
        { name: "Dimming", from: maxA, to: minA, color: colors.dimming }
    ]
    var onMarker = null
    if (v.off === 0) {
        regions.push({ name: "Min", from: minA, to: end, color: colors.minimum })
        regions.push({ name: "Off", from: end, to: end, color: colors.off })
    } else {
        regions.push({ name: "Min", from: minA, to: offA, color: colors.minimum })
        regions.push({ name: "Off", from: offA, to: end, color: colors.off })
        onMarker = m(v.on)
    }
    var labels = []
    for (var i = 0; i < regions.length; ++i) {
        var g = regions[i]
        if (g.from !== g.to)
            labels.push({ name: g.name, at: (g.from + g.to) / 2, color: triacLabelColors[g.name] })
    }
    labels.sort(function (p, q) { return p.at - q.at })
    return {
        regions: regions,
        labels: spreadLabels(labels, triacLabelGap, triacLabelMargin, 180 - triacLabelMargin),
        onMarker: onMarker,
        onLabel: onMarker === null ? null : { name: "On", at: onMarker, color: colors.on }
    }
}

// An axis from 0 that reaches at least `least` in round steps (1, 2, 2.5 or 5
// times a power of ten), with at most `maxTicks` ticks.
function roundAxis(least, maxTicks) {
    var need = Math.max(least, 1)
    var factors = [1, 2, 2.5, 5]
    for (var p = Math.pow(10, Math.floor(Math.log(need / maxTicks) / Math.LN10) - 1);
         p < need * 10; p *= 10) {
        for (var i = 0; i < factors.length; ++i) {
            var step = factors[i] * p
            var n = Math.ceil(need / step - 1e-9)
            if (n <= maxTicks - 1)
                return { max: n * step, ticks: n + 1 }
        }
    }
    return { max: need, ticks: 2 }
}

// Throttling and recovery lines of the NTC chart: the x axis in round steps
// past the recovery point; corners beyond `labelMax` are not labelled.
function ntcSeries(rel, top, bot, min) {
    var axis = roundAxis(rel + 1000, 11)
    return {
        xMax: axis.max,
        xTicks: axis.ticks,
        labelMax: rel + 1000,
        throttle: [{ x: 0, y: min }, { x: bot, y: min }, { x: top, y: 100 },
                   { x: rel + 2000, y: 100 }],
        recovery: [{ x: bot, y: min }, { x: rel, y: min }, { x: rel, y: 100 }]
    }
}

// The lowest value the recovery and top thresholds may take.
function ntcRecoveryMinimum(top) {
    return top !== 0 ? top + 100 : 0
}

function ntcTopMinimum(bot) {
    return bot !== 0 ? bot + 100 : 0
}

// A value the driver can hold: the nearest whole number within its 16-bit field.
function toField(x) {
    if (x !== x)
        return 0
    return Math.min(Math.max(Math.round(x), 0), fieldMax)
}

// The controller values of a program `p`, in the order they are written;
// confRange last, which starts programming. `d` is the editor's driver
// (editorDriver): its kind and its range maxima.
function programWrites(p, d) {
    var rangeMax = p.range === 2 ? d.highMaxCurrent : d.lowMaxCurrent
    var w = []
    function put(name, value) {
        w.push({ name: name, value: toField(value) })
    }
    put("confOprCurr", p.current)
    put("confNtcBot", p.ntc.bottom)
    put("confNtcFunc", p.ntc.mode)
    put("confNtcMin", p.ntc.minimum)
    put("confNtcRel", p.ntc.recovery)
    put("confNtcTop", p.ntc.top)
    if (d.cvAware) {
        put("confOprVolt", p.voltage.operating * 1000)
        put("confLowMaxVolt", p.voltage.minimumDimmed * 1000)
    }
    var a = p.analog
    put("confXferAnalogFunctionNum", a.curve + 1)
    put("confXferAnalogOutputMin", a.outMin * 100 * p.current / rangeMax)
    put("confXferAnalogSetpointMax", a.maxThr * 1000)
    put("confXferAnalogSetpointMin", a.minThr * 1000)
    put("confXferAnalogShutdownOff", a.off * 1000)
    put("confXferAnalogShutdownOn", a.on * 1000)
    var t = p.triac
    put("confXferTriacFunctionNum", t.dimmer)
    put("confXferTriacSetpointMax", t.maxThr * triacCountsPerDegree)
    put("confXferTriacSetpointMin", t.minThr * triacCountsPerDegree)
    put("confXferTriacShutdownOff", t.off * triacCountsPerDegree)
    put("confXferTriacShutdownOn", t.on * triacCountsPerDegree)
    put("confXferTriacOutputMin", t.outMin * 100 * (p.current * 1000 / rangeMax) / 1000)
    put("confRange", p.range)
    return w
}

// The TRIAC function "Program" sends: a dimmer's values changed by hand make
// it a user-programmed curve.
function triacFunctionToSend(dimmer, changedByHand) {
    return changedByHand ? 65535 : dimmer
}

// Whether the spin values differ from the edited TRIAC set, so that the
// operator has now changed a dimmer's values by hand.
function triacEditedByHand(spin, edited, changedBefore) {
    if (changedBefore)
        return false
    return spin.maxThr !== edited.maxThr || spin.minThr !== edited.minThr
            || spin.off !== edited.off || spin.on !== edited.on
            || spin.outMin !== edited.outMin
}

// Spin values of a dimmer chosen in the list; null for a user-programmed curve.
function dimmerValues(record) {
    if (!record)
        return null
    var id = parseInt(record.id, 16)
    if (id !== id)
        id = 0 // as the dimmer list reads it
    if (id >= 65534)
        return null
    // a field that is not a number counts as 0
    function num(t) {
        var n = Number(t)
        return isFinite(n) ? n : 0
    }
    return {
        id: id,
        leading: record.leading === "leading\n" || record.leading === "leading\r\n"
                 || record.leading === "leading",
        maxThr: num(record.spmax),
        minThr: num(record.spmin),
        off: num(record.shdoff),
        on: num(record.shdon),
        outMin: num(record.minPerc)
    }
}

// What choosing a list entry loads: a dimmer's own values, not editable, or
// for a user-programmed entry the driver's TRIAC values `loaded`, editable.
function dimmerChoice(record, loaded) {
    var d = dimmerValues(record)
    if (d === null)
        return { fn: record ? parseInt(record.id, 16) : 65535, editable: true, leading: null,
                 values: loaded }
    return { fn: d.id, editable: false, leading: d.leading,
             values: { maxThr: d.maxThr, minThr: d.minThr, outMin: d.outMin, off: d.off,
                       on: d.on } }
}

// Switching to TRIAC: the function whose list entry is shown, and whether the
// values are editable; a curve changed by hand stays a user-programmed one.
function triacReturn(dimmer, changedByHand) {
    return changedByHand ? 65535 : dimmer
}

function triacEditableAfterSwitch(record, changedByHand) {
    return changedByHand || dimmerValues(record) === null
}

// Finds a dimmer's record by its function number.
function dimmerRecord(records, id) {
    for (var i = 0; i < records.length; ++i)
        if (parseInt(records[i].id, 16) === id)
            return records[i]
    return null
}

// The five values of a dimming curve from `v`, with the fields of `extra`.
function curveSet(v, extra) {
    var r = { maxThr: v.maxThr, minThr: v.minThr, outMin: v.outMin, off: v.off, on: v.on }
    for (var k in extra)
        r[k] = extra[k]
    return r
}

// A driver's program: what the editor opens with and "Program" hands back.
// range 1 low, 2 high; current in mA; voltages in V; the NTC mode (0 off, 1
// with flash, 2 without), thresholds in ohms and minimum in %; the 0-10 V
// curve with the driver's function (0 to 4), thresholds in V and minimum
// output in %; the TRIAC curve with its dimmer's function number, thresholds
// in degrees. `c` is the window's cache of the displayed driver.
function driverProgram(c) {
    return {
        range: whole(c.hiLow),
        current: whole(c.oprCurr),
        voltage: { operating: c.oprVolt, minimumDimmed: c.loMaxV },
        ntc: { mode: whole(c.ntcFnVal), recovery: whole(c.ntcRel), top: whole(c.ntcTop),
               bottom: whole(c.ntcBot), minimum: whole(c.ntcMin) },
        // a function above 4 opens like 4
        analog: curveSet({ maxThr: c.aspMax, minThr: c.aspMin, outMin: c.aoutMin, off: c.ashoff,
                           on: c.ashon }, { curve: Math.min(c.aFunct, 4) }),
        triac: curveSet({ maxThr: c.tspMax, minThr: c.tspMin, outMin: c.toutMin, off: c.tshoff,
                          on: c.tshon }, { dimmer: c.tFunct })
    }
}

// A count the driver holds as a whole number: the fraction cut off.
function whole(x) {
    return Number(x) | 0
}

// The range maxima of the window's cache `c`: volts, and whole milliamps.
function driverRatings(c) {
    return { hiMaxV: c.hiMaxV, loMaxV: c.loMaxV, hiMaxI: whole(c.hiMaxI),
             loMaxI: whole(c.loMaxI) }
}

// The program of no driver read yet.
function emptyProgram() {
    return driverProgram({ hiLow: 0, oprCurr: 0, oprVolt: 0, loMaxV: 0, ntcFnVal: 0, ntcRel: 0,
                           ntcTop: 0, ntcBot: 0, ntcMin: 0, aFunct: 0, aspMax: 0, aspMin: 0,
                           aoutMin: 0, ashoff: 0, ashon: 0, tFunct: 0, tspMax: 0, tspMin: 0,
                           toutMin: 0, tshoff: 0, tshon: 0 })
}

var programFields = {
    range: null,
    current: null,
    voltage: ["operating", "minimumDimmed"],
    ntc: ["mode", "recovery", "top", "bottom", "minimum"],
    analog: ["curve", "maxThr", "minThr", "outMin", "off", "on"],
    triac: ["dimmer", "maxThr", "minThr", "outMin", "off", "on"]
}

// The fields of `p` that are missing or not a number; none for a whole program.
function programProblems(p) {
    if (p === null || typeof p !== "object")
        return ["program"]
    var problems = []
    function check(path, v) {
        if (typeof v !== "number" || !isFinite(v))
            problems.push(path)
    }
    for (var k in programFields) {
        var fields = programFields[k]
        if (fields === null) {
            check(k, p[k])
            continue
        }
        var group = p[k] !== null && typeof p[k] === "object" ? p[k] : {}
        for (var i = 0; i < fields.length; ++i)
            check(k + "." + fields[i], group[fields[i]])
    }
    return problems
}

// A copy to edit, sharing nothing with `p`.
function copyProgram(p) {
    return JSON.parse(JSON.stringify(p))
}

// What the editor needs of the driver besides its program. `r` holds the
// window's range maxima (hiMaxV, loMaxV, hiMaxI, loMaxI), `g` the controller's
// flags, `s` the sidebar's shown groups; `wide` a wide current range,
// `shortList` a board without the 1 % and 10 % curves.
function editorDriver(r, g, s, wide, shortList) {
    return {
        family: g.morvaType,
        cvAware: g.cvAware,
        isolated: g.isolatedDriver,
        hideDimmer: g.hideDimmer,
        wideCurrentRange: wide,
        shortCurveList: shortList,
        showNtc: s.showNTC === 1,
        showDimmer: s.showXfer === 1,
        showTriac: s.showTriac === 1,
        highMaxCurrent: r.hiMaxI,
        lowMaxCurrent: r.loMaxI,
        highMaxVolts: r.hiMaxV,
        lowMaxVolts: r.loMaxV
    }
}

// The driver of an editor opened on nothing yet.
function unknownDriver() {
    return editorDriver({ hiMaxV: 0, loMaxV: 0, hiMaxI: 0, loMaxI: 0 },
                        { morvaType: "MV5", cvAware: false, isolatedDriver: false,
                          hideDimmer: false },
                        { showNTC: 0, showXfer: 1, showTriac: 0 }, false, false)
}

// The program "Program" hands back. `loaded` is the program the editor
// opened with; `e` what the operator left: range, current, voltage, ntc, the
// edited 0-10 V set with its curveIndex, the edited TRIAC set with its
// dimmer, and triacChangedByHand. Voltages only on constant-voltage drivers;
// the 0-10 V curve as loaded unless `analogShown`.
function editedProgram(loaded, e, cvAware, analogShown) {
    return {
        range: e.range,
        current: e.current,
        voltage: cvAware ? { operating: e.voltage.operating,
                             minimumDimmed: e.voltage.minimumDimmed }
                         : { operating: loaded.voltage.operating,
                             minimumDimmed: loaded.voltage.minimumDimmed },
        ntc: { mode: e.ntc.mode, recovery: e.ntc.recovery, top: e.ntc.top,
               bottom: e.ntc.bottom, minimum: e.ntc.minimum },
        analog: analogToProgram(loaded.analog, e.analog, analogShown),
        triac: curveSet(e.triac, { dimmer: triacFunctionToSend(e.triac.dimmer,
                                                               e.triacChangedByHand) })
    }
}

// What a spin box's field lets through while the operator types: a sign,
// digits with at most `decimals` places, and the box's own prefix and suffix.
// Every text it lets through is whole, so Return always ends the entry.
function spinEntryPattern(prefix, suffix, decimals) {
    function optional(text) {
        var t = String(text).trim()
        return t.length === 0 ? "" : "(" + t.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + ")?"
    }
    var number = "[+-]?[0-9]*" + (decimals > 0 ? "([.,][0-9]{0," + decimals + "})?" : "")
    return "^\\s*" + optional(prefix) + "\\s*" + number + "\\s*" + optional(suffix) + "\\s*$"
}

// The value a spin box takes from its field's text: the number rounded to the
// box's decimals and clamped to its bounds (the minimum wins when the bounds
// cross). ok is false while the text holds no number yet.
function spinEntry(text, prefix, suffix, min, max, decimals) {
    var t = String(text).trim()
    var p = String(prefix).trim()
    var s = String(suffix).trim()
    if (p.length > 0 && t.indexOf(p) === 0)
        t = t.substring(p.length).trim()
    if (s.length > 0 && t.length >= s.length && t.substring(t.length - s.length) === s)
        t = t.substring(0, t.length - s.length).trim()
    t = t.replace(",", ".")
    if (!/^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$/.test(t))
        return { ok: false, value: NaN }
    var scale = Math.pow(10, decimals)
    var v = Math.round(Number(t) * scale) / scale
    v = Math.max(min, Math.min(v, Math.max(min, max)))
    return { ok: true, value: v }
}

// The item with the keyboard is a field being typed into: its Return ends the
// entry and is no command.
function isTextEntry(item) {
    return item !== null && item !== undefined && item.cursorPosition !== undefined
           && item.readOnly !== true
}
