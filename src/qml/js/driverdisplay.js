.pragma library

// What the main window shows for a driver record, the connection lamp and the
// mode dialog: plain functions of plain values, so they can be checked
// without a window or a driver.

var defaultThemeColor = "#af1e23"

// 10000 phase-cut counts are 180 degrees
var triacCountsPerDegree = 55.5556
// the sidebar's texts round with the shorter factor
var triacLabelCountsPerDegree = 55.556

// Constant-voltage firmware reports millivolts.
function displayVolts(value, cvAware) {
    return cvAware ? value / 1000 : value
}

function currentText(oprCurr) {
    return oprCurr === 0 ? "" : oprCurr + " mA"
}

// no hours read, no unit left standing alone
function hoursText(strRT) {
    if (strRT === undefined || strRT === null || String(strRT) === "")
        return ""
    return strRT + "  (H : M)"
}

// The voltage row's caption: an MV1 driver has two ranges, the others one
// maximum.
function voltageCaption(morvaType) {
    return morvaType === "MV1" ? "Voltage Range:" : "Max Output Voltage:"
}

function dateCodeText(week, year) {
    if (week === undefined || year === undefined || String(week) === "" || String(year) === "")
        return ""
    return "Week " + week + " of 20" + year
}

// The driver counts nested events: every thermal event is also counted as a
// transient, and every transient as a power failure.
function temperatureEvents(thermalFault, transientFault) {
    return thermalFault > transientFault ? thermalFault - transientFault : 0
}

function lineTransientEvents(transientFault, powerFail) {
    return transientFault > powerFail ? transientFault - powerFail : 0
}

function ntcFunctionText(ntcFunc, oprCurr) {
    if (oprCurr === 0)
        return ""
    switch (ntcFunc) {
    case 0:
        return "Disabled"
    case 1:
        return "Enabled With Flash"
    case 2:
        return "Enabled No Flash"
    }
    return ""
}

function ntcValueTexts(ntcBot, ntcTop, ntcRel, ntcMin) {
    return {
        bot: ntcBot + " ohms",
        top: ntcTop + " ohms",
        rel: ntcRel + " ohms",
        min: ntcMin + " %"
    }
}

function showNtc(hideNTC, oprCurr) {
    return !hideNTC && oprCurr !== 0 ? 1 : 0
}

function showXfer(xferAware, hideDimmer) {
    return xferAware && !hideDimmer ? 1 : 0
}

function showTriac(triacAware, hideDimmer) {
    return triacAware && !hideDimmer ? 1 : 0
}

function showUpdate(morvaType) {
    return morvaType === "MV5" ? 1 : 0
}

// NTC value rows hide while the function is disabled or unknown.
function showNtcValues(showNtcFlag, ntcText) {
    return showNtcFlag === 1 && ntcText !== "Disabled"
}

// The voltage rows. `v` holds the voltages already in volts (hiMaxV, loMaxV,
// oprVolt), `rawOprVolt` the driver's own operating voltage and `range`.
// caption is empty when the row keeps its caption.
function voltageTexts(morvaType, cvAware, v, rawOprVolt, range) {
    var r = {
        caption: voltageCaption(morvaType),
        value: "",
        minVoltVisible: false,
        minVoltText: "",
        showUpdate: 0
    }
    if (morvaType !== "MV1") {
        if (v.oprVolt !== 0) {
            r.value = v.oprVolt + " Vdc"
            if (cvAware) {
                r.minVoltVisible = true
                r.minVoltText = v.loMaxV + " Vdc"
            }
        }
        r.showUpdate = 1
        return r
    }
    if (rawOprVolt !== 0)
        r.value = range > 1 ? "High (" + v.hiMaxV + " V)" : "Low (" + v.loMaxV + " V)"
    return r
}

// Output minimum in percent of the operating current; the driver keeps it in
// hundredths of a percent of the range's maximum current.
function outputMinPercent(outputMin, oprCurr, hiMaxI, loMaxI, hiLow) {
    var rangeMax = hiLow === 2 ? hiMaxI : loMaxI
    if (oprCurr === 0 || rangeMax === 0)
        return 0 // no current programmed: no meaningful share of it
    return 100 * outputMin / (10000 * oprCurr / rangeMax)
}

// 0-10 V settings in editor units (volts, percent). `t` carries the record's
// xferAnalog… values; `c` the cached currents (oprCurr, hiMaxI, loMaxI, hiLow).
function analogEditorValues(t, c) {
    var fn = t.xferAnalogFunctionNum
    return {
        aFunct: fn === 0 ? 0 : fn - 1,
        aoutMin: outputMinPercent(t.xferAnalogOutputMin, c.oprCurr, c.hiMaxI, c.loMaxI, c.hiLow),
        aspMin: t.xferAnalogSetpointMin / 1000,
        aspMax: t.xferAnalogSetpointMax / 1000,
        ashoff: t.xferAnalogShutdownOff / 1000,
        ashon: t.xferAnalogShutdownOn / 1000
    }
}

// TRIAC settings in editor units (degrees, percent).
function triacEditorValues(t, c, frmVersion) {
    var outMin
    // these drivers hold an 85 mV floor rather than a share of the current
    if (t.xferTriacOutputMin === 85 && String(frmVersion).indexOf("MV5HP") === 0)
        outMin = 1
    else
        outMin = outputMinPercent(t.xferTriacOutputMin, c.oprCurr, c.hiMaxI, c.loMaxI, c.hiLow)
    return {
        tFunct: t.xferTriacFunctionNum,
        toutMin: outMin,
        tspMin: Math.round(t.xferTriacSetpointMin / triacCountsPerDegree),
        tspMax: Math.round(t.xferTriacSetpointMax / triacCountsPerDegree),
        tshoff: Math.round(t.xferTriacShutdownOff / triacCountsPerDegree),
        tshon: Math.round(t.xferTriacShutdownOn / triacCountsPerDegree)
    }
}

// "0-10V Function:" text. `a` holds the editor values of analogEditorValues.
function analogFunctionText(functionNum, a) {
    var dimToOff = a.ashoff === 0 ? "w/o Dim-to-Off" : "w/ Dim-to-Off"
    switch (functionNum) {
    case 1:
        return "1% " + dimToOff
    case 2:
        return "10% " + dimToOff
    case 3:
        return "Log"
    case 4:
        return "ANSI C137.1"
    case 5:
        if (a.aspMax === 10 && a.aspMin === 0.1 && a.ashoff === 0 && a.ashon === 0
                && Math.round(a.aoutMin) === 1)
            return "ESS Linear"
        return "Prog: " + a.aspMax + "V, " + a.aspMin + "V, " + a.aoutMin.toFixed(1) + "%, "
                + (a.ashoff === 0 ? "w/o dim to off" : a.ashon + "V, " + a.ashoff + "V")
    }
    return "Undefined"
}

// "TRIAC Function:" text from the record's raw counts and the editor's toutMin.
function triacFunctionText(t, toutMin) {
    var fn = t.xferTriacFunctionNum
    if (fn <= 100)
        return "NUV - Default"
    if (fn < 65534)
        return "MFG Specific"
    if (fn === 65534 || fn === 65535) {
        var deg = function (x) {
            return Math.round(x / triacLabelCountsPerDegree) + "°"
        }
        return "Prog: " + deg(t.xferTriacSetpointMax) + ", " + deg(t.xferTriacSetpointMin) + ", "
                + toutMin.toFixed(1) + "%, "
                + (t.xferTriacShutdownOn === 0 ? "w/o dim to off"
                                              : deg(t.xferTriacShutdownOn) + ", "
                                                + deg(t.xferTriacShutdownOff))
    }
    return "Undefined"
}

function validFirmwareName(name) {
    var s = String(name)
    return s.length > 3 && s.indexOf("?") < 0
}

// Status refresh by connection state. firmwareFieldEnabled is null where the
// field keeps its state.
function statusRefresh(constatus, portConnected, readingProgramming, enableSideBar, firmwareName) {
    var r = {
        ledColor: "#000000",
        title: "",
        driverButtonsEnabled: false,
        upgradeEnabled: false,
        firmwareFieldEnabled: null,
        watchdogRunning: false
    }
    switch (constatus) {
    case 0:
        r.ledColor = "#C0C0C0"
        r.title = "Programmer Not Found..."
        break
    case 1:
        r.ledColor = "#FF0000"
        r.title = "Driver Not Connected \nPort - " + portConnected
        break
    case 2:
        r.ledColor = "#00FF00"
        r.title = "Driver Connected \nPort - " + portConnected
        if (readingProgramming === "READING" || readingProgramming === "LOOKING") {
            r.watchdogRunning = true
        } else {
            r.driverButtonsEnabled = enableSideBar
            if (validFirmwareName(firmwareName)) {
                r.firmwareFieldEnabled = enableSideBar
                r.upgradeEnabled = enableSideBar
            }
        }
        break
    }
    return r
}

// Whether two status records (statusRefresh's, as the window completes them)
// show the same: then the sidebar is not handed the record again.
function sameStatus(a, b) {
    if (!a || !b)
        return false
    var k
    for (k in a)
        if (a[k] !== b[k])
            return false
    for (k in b)
        if (!(k in a))
            return false
    return true
}

// Mode dialog: one unit is 1.5 button heights, plus half a button of margin.
function modeDialogHeight(buttonHeight, units) {
    return units * 1.5 * buttonHeight + 0.5 * buttonHeight
}

function modeDialogOpeningUnits(usePassword) {
    return usePassword ? 1 : 2
}

function passwordCheckMarksOn(entry, confirmation) {
    return entry !== "" && entry === confirmation
}

// makeHash hands QML its hex digest as an ArrayBuffer.
function hashText(hash) {
    if (hash === undefined || hash === null)
        return ""
    if (typeof hash === "string")
        return hash
    var bytes = new Uint8Array(hash)
    var s = ""
    for (var i = 0; i < bytes.length; ++i)
        s += String.fromCharCode(bytes[i])
    return s
}

function passwordMatches(hash, storedHash) {
    return hashText(hash) === String(storedHash)
}

// A colour text the header refused leaves it at the black it was primed with.
function themeColor(headerColorAfterSet, requested) {
    if (String(headerColorAfterSet).toLowerCase() === "#000000"
            && String(requested).toLowerCase() !== "#000000")
        return defaultThemeColor
    return String(requested)
}

// The sidebar before any driver was read: captions of the controller's family
// and units as a read shows them; `f` holds the controller's family flags
// (morvaType, hideNTC, xferAware, triacAware, hideDimmer).
function initialView(f) {
    return {
        modelText: "", rawModelText: "", currentText: "0 mA",
        voltageCaption: voltageCaption(f.morvaType), voltageText: "",
        minVoltVisible: false, minVoltText: "",
        barcodeText: "", factoryText: "", dateCodeText: "", hwRevText: "", fwRevText: "",
        xferText: "", triacText: "", ntcFunctionText: "",
        ntcRelText: "", ntcTopText: "", ntcBotText: "", ntcMinText: "",
        hoursText: hoursText("0:00"), powerCyclesText: "0", temperatureEventsText: "0",
        lineTransientText: "0", messageText: "",
        sideMorvaType: f.morvaType,
        showNTC: f.hideNTC ? 0 : 1,
        showXfer: showXfer(f.xferAware, f.hideDimmer),
        showTriac: showTriac(f.triacAware, f.hideDimmer),
        showUpdate: showUpdate(f.morvaType)
    }
}

function copyView(v) {
    var r = {}
    for (var k in v)
        r[k] = v[k]
    return r
}

// What the sidebar shows after a driver display, and the window's cache of the
// driver's values (in `cache`, null while the read phase keeps the last ones).
// `prev` is the view shown before; `f` the family flags plus cvAware.
function driverView(t, phase, f, prev) {
    var v = copyView(prev)
    if (phase === "READING") {
        v.messageText = "Reading Driver"
        v.modelText = "Reading Driver"
        return { view: v, cache: null }
    }
    if (phase === "LOOKING") {
        v.modelText = "Searching for Driver"
        v.messageText = "Searching For Driver"
        return { view: v, cache: null }
    }
    var c = {
        hiMaxV: displayVolts(t.himaxVolt, f.cvAware),
        loMaxV: displayVolts(t.lowmaxVolt, f.cvAware),
        oprVolt: displayVolts(t.oprVolt, f.cvAware),
        hiMaxI: t.himaxCurr, loMaxI: t.lowmaxCurr, oprCurr: t.oprCurr, hiLow: t.range,
        ntcFnVal: t.ntcFunc, ntcRel: t.ntcRel, ntcBot: t.ntcBot, ntcTop: t.ntcTop,
        ntcMin: t.ntcMin
    }
    v.messageText = ""
    v.rawModelText = t.modelNumber
    v.modelText = t.displayModel
    v.currentText = currentText(t.oprCurr)
    v.barcodeText = t.barcode
    v.fwRevText = t.frmVersion
    v.hoursText = hoursText(t.strRT)
    v.dateCodeText = dateCodeText(t.mfgCodeWeek, t.mfgCodeYear)
    v.hwRevText = t.pcbRev
    v.factoryText = t.factory
    v.temperatureEventsText = String(temperatureEvents(t.thermalFault, t.transientFault))
    v.lineTransientText = String(lineTransientEvents(t.transientFault, t.powerFail))
    v.powerCyclesText = String(t.powerFail)
    var ntc = ntcValueTexts(t.ntcBot, t.ntcTop, t.ntcRel, t.ntcMin)
    v.ntcBotText = ntc.bot
    v.ntcTopText = ntc.top
    v.ntcRelText = ntc.rel
    v.ntcMinText = ntc.min
    v.ntcFunctionText = ntcFunctionText(t.ntcFunc, t.oprCurr)
    v.showNTC = showNtc(f.hideNTC, t.oprCurr)
    v.showXfer = showXfer(f.xferAware, f.hideDimmer)
    v.showTriac = showTriac(f.triacAware, f.hideDimmer)
    v.sideMorvaType = f.morvaType
    var volts = voltageTexts(f.morvaType, f.cvAware, c, t.oprVolt, t.range)
    v.voltageCaption = volts.caption
    v.voltageText = volts.value
    v.minVoltVisible = volts.minVoltVisible
    v.minVoltText = volts.minVoltText
    v.showUpdate = volts.showUpdate

    var a = analogEditorValues(t, c)
    var tr = triacEditorValues(t, c, t.frmVersion)
    for (var k in a)
        c[k] = a[k]
    for (var j in tr)
        c[j] = tr[j]
    v.xferText = analogFunctionText(t.xferAnalogFunctionNum, a)
    v.triacText = triacFunctionText(t, tr.toutMin)
    if (phase === "PROGRAMMING")
        v.messageText = "Programming Driver"
    return { view: v, cache: c }
}

// What the sidebar shows when it turns to another fixture's driver: that
// fixture's record, whatever its read phase, never the values of the driver
// shown before; a read under way says so over the record. The cache is the
// record's once it is read.
function chosenView(t, phase, f) {
    var r = driverView(t, "", f, initialView(f))
    if (phase !== "READING" && phase !== "LOOKING")
        return driverView(t, phase, f, r.view)
    return { view: driverView(t, phase, f, r.view).view, cache: null }
}

// Where a dialog of `w` by `h` opens: centred on the window at (x, y) of
// `outerW` by `outerH`, never above or left of the screen's origin.
function centredOn(x, y, outerW, outerH, w, h) {
    return { x: Math.max(0, Math.round(x + (outerW - w) / 2)),
             y: Math.max(0, Math.round(y + (outerH - h) / 2)) }
}
