import QtQuick 2.9
import QtTest 1.2
import "../../src/qml/js/driverdisplay.js" as DD

TestCase {
    name: "DriverDisplay"

    function record(over) {
        var r = {
            xferAnalogFunctionNum: 5, xferAnalogOutputMin: 100, xferAnalogSetpointMin: 100,
            xferAnalogSetpointMax: 10000, xferAnalogShutdownOff: 0, xferAnalogShutdownOn: 0,
            xferTriacFunctionNum: 65535, xferTriacOutputMin: 100, xferTriacSetpointMin: 2000,
            xferTriacSetpointMax: 8000, xferTriacShutdownOff: 0, xferTriacShutdownOn: 0
        }
        for (var k in over)
            r[k] = over[k]
        return r
    }

    // operating current equal to the range maximum: hundredths of a percent map 1:100
    readonly property var fullRange: ({ oprCurr: 1000, hiMaxI: 1000, loMaxI: 500, hiLow: 2 })

    function test_identityTexts_data() {
        return [
            { tag: "current", got: DD.currentText(700), want: "700 mA" },
            { tag: "no current is empty", got: DD.currentText(0), want: "" },
            { tag: "hours", got: DD.hoursText("12:30"), want: "12:30  (H : M)" },
            { tag: "no hours read: no unit alone", got: DD.hoursText(""), want: "" },
            { tag: "no hours at all", got: DD.hoursText(undefined), want: "" },
            { tag: "MV1 caption before any driver",
              got: DD.initialView({ morvaType: "MV1" }).voltageCaption, want: "Voltage Range:" },
            { tag: "MV5 caption before any driver",
              got: DD.initialView({ morvaType: "MV5" }).voltageCaption,
              want: "Max Output Voltage:" },
            { tag: "hours before any driver, as a read shows them",
              got: DD.initialView({ morvaType: "MV5" }).hoursText, want: "0:00  (H : M)" },
            { tag: "date code", got: DD.dateCodeText("07", "19"), want: "Week 07 of 2019" },
            { tag: "date code without week", got: DD.dateCodeText("", "19"), want: "" },
            { tag: "date code without year", got: DD.dateCodeText("07", ""), want: "" }
        ]
    }

    function test_identityTexts(data) {
        compare(data.got, data.want)
    }

    function test_eventCounters_data() {
        return [
            { tag: "thermal above transient", thermal: 9, transient: 4, power: 1, temp: 5, line: 3 },
            { tag: "thermal equal to transient", thermal: 4, transient: 4, power: 4, temp: 0, line: 0 },
            { tag: "thermal below transient", thermal: 2, transient: 6, power: 9, temp: 0, line: 0 },
            { tag: "all zero", thermal: 0, transient: 0, power: 0, temp: 0, line: 0 }
        ]
    }

    function test_eventCounters(data) {
        compare(DD.temperatureEvents(data.thermal, data.transient), data.temp)
        compare(DD.lineTransientEvents(data.transient, data.power), data.line)
    }

    function test_ntc_data() {
        return [
            { tag: "disabled", fn: 0, curr: 700, hide: false, text: "Disabled", show: 1, values: false },
            { tag: "with flash", fn: 1, curr: 700, hide: false, text: "Enabled With Flash", show: 1, values: true },
            { tag: "no flash", fn: 2, curr: 700, hide: false, text: "Enabled No Flash", show: 1, values: true },
            { tag: "no current: no function, no rows", fn: 1, curr: 0, hide: false, text: "", show: 0, values: false },
            { tag: "family hides NTC", fn: 1, curr: 700, hide: true, text: "Enabled With Flash", show: 0, values: false }
        ]
    }

    function test_ntc(data) {
        var text = DD.ntcFunctionText(data.fn, data.curr)
        compare(text, data.text)
        var show = DD.showNtc(data.hide, data.curr)
        compare(show, data.show)
        compare(DD.showNtcValues(show, text), data.values)
    }

    function test_ntcValueTexts() {
        var t = DD.ntcValueTexts(3000, 9000, 5000, 40)
        compare(t.bot, "3000 ohms")
        compare(t.top, "9000 ohms")
        compare(t.rel, "5000 ohms")
        compare(t.min, "40 %")
    }

    function test_voltage_data() {
        return [
            { tag: "MV5 with voltage", fam: "MV5", cv: false, raw: 54, range: 0,
              caption: "Max Output Voltage:", value: "54 Vdc", minShown: false, minText: "", upd: 1 },
            { tag: "MV5 without voltage", fam: "MV5", cv: false, raw: 0, range: 0,
              caption: "Max Output Voltage:", value: "", minShown: false, minText: "", upd: 1 },
            { tag: "constant voltage in millivolts", fam: "MV5", cv: true, raw: 24000, range: 0,
              caption: "Max Output Voltage:", value: "24 Vdc", minShown: true, minText: "12 Vdc", upd: 1 },
            { tag: "MV1 high range", fam: "MV1", cv: false, raw: 40, range: 2,
              caption: "Voltage Range:", value: "High (56 V)", minShown: false, minText: "", upd: 0 },
            { tag: "MV1 low range", fam: "MV1", cv: false, raw: 40, range: 1,
              caption: "Voltage Range:", value: "Low (12000 V)", minShown: false, minText: "", upd: 0 },
            { tag: "MV1 without voltage", fam: "MV1", cv: false, raw: 0, range: 2,
              caption: "Voltage Range:", value: "", minShown: false, minText: "", upd: 0 }
        ]
    }

    function test_voltage(data) {
        var v = {
            hiMaxV: DD.displayVolts(data.fam === "MV1" ? 56 : 60000, data.cv),
            loMaxV: DD.displayVolts(12000, data.cv),
            oprVolt: DD.displayVolts(data.raw, data.cv)
        }
        var r = DD.voltageTexts(data.fam, data.cv, v, data.raw, data.range)
        compare(r.caption, data.caption)
        compare(r.value, data.value)
        compare(r.minVoltVisible, data.minShown)
        compare(r.minVoltText, data.minText)
        compare(r.showUpdate, data.upd)
    }

    function test_analogEditorValues_data() {
        return [
            { tag: "function 5 on the high range", rec: {}, c: fullRange,
              funct: 4, outMin: 1, spMin: 0.1, spMax: 10 },
            { tag: "function 0 stays 0", rec: { xferAnalogFunctionNum: 0 }, c: fullRange,
              funct: 0, outMin: 1, spMin: 0.1, spMax: 10 },
            // 100 hundredths of 1000 mA are 10 mA, 2 % of 500 mA
            { tag: "low range maximum", rec: {}, c: { oprCurr: 500, hiMaxI: 1000, loMaxI: 1000, hiLow: 1 },
              funct: 4, outMin: 2, spMin: 0.1, spMax: 10 },
            { tag: "no current gives no share", rec: {}, c: { oprCurr: 0, hiMaxI: 1000, loMaxI: 500, hiLow: 2 },
              funct: 4, outMin: 0, spMin: 0.1, spMax: 10 }
        ]
    }

    function test_analogEditorValues(data) {
        var a = DD.analogEditorValues(record(data.rec), data.c)
        compare(a.aFunct, data.funct)
        fuzzyCompare(a.aoutMin, data.outMin, 1e-9)
        fuzzyCompare(a.aspMin, data.spMin, 1e-9)
        fuzzyCompare(a.aspMax, data.spMax, 1e-9)
    }

    function test_triacEditorValues_data() {
        return [
            { tag: "degrees", rec: {}, frm: "MV5_1.2", outMin: 1, spMin: 36, spMax: 144 },
            { tag: "MV5HP 85 floor", rec: { xferTriacOutputMin: 85 }, frm: "MV5HP_3.0", outMin: 1, spMin: 36, spMax: 144 },
            { tag: "85 on other firmware is a share", rec: { xferTriacOutputMin: 85 }, frm: "MV5_MV5HP", outMin: 0.85, spMin: 36, spMax: 144 },
            { tag: "full scale is 180 degrees", rec: { xferTriacSetpointMax: 10000, xferTriacSetpointMin: 0 }, frm: "", outMin: 1, spMin: 0, spMax: 180 }
        ]
    }

    function test_triacEditorValues(data) {
        var t = DD.triacEditorValues(record(data.rec), fullRange, data.frm)
        compare(t.tFunct, 65535)
        fuzzyCompare(t.toutMin, data.outMin, 1e-9)
        compare(t.tspMin, data.spMin)
        compare(t.tspMax, data.spMax)
    }

    function test_analogFunctionText_data() {
        return [
            { tag: "1% w/o", fn: 1, rec: {}, c: fullRange, want: "1% w/o Dim-to-Off" },
            { tag: "1% w/", fn: 1, rec: { xferAnalogShutdownOff: 500 }, c: fullRange, want: "1% w/ Dim-to-Off" },
            { tag: "10% w/o", fn: 2, rec: {}, c: fullRange, want: "10% w/o Dim-to-Off" },
            { tag: "10% w/", fn: 2, rec: { xferAnalogShutdownOff: 500 }, c: fullRange, want: "10% w/ Dim-to-Off" },
            { tag: "log", fn: 3, rec: {}, c: fullRange, want: "Log" },
            { tag: "ansi", fn: 4, rec: {}, c: fullRange, want: "ANSI C137.1" },
            { tag: "ESS Linear", fn: 5, rec: {}, c: fullRange, want: "ESS Linear" },
            { tag: "1.2 % rounds to ESS Linear", fn: 5, rec: { xferAnalogOutputMin: 120 }, c: fullRange,
              want: "ESS Linear" },
            { tag: "1.6 % is programmable", fn: 5, rec: { xferAnalogOutputMin: 160 }, c: fullRange,
              want: "Prog: 10V, 0.1V, 1.6%, w/o dim to off" },
            { tag: "2 % minimum is programmable", fn: 5, rec: { xferAnalogOutputMin: 200 }, c: fullRange,
              want: "Prog: 10V, 0.1V, 2.0%, w/o dim to off" },
            { tag: "shutdown makes it programmable", fn: 5,
              rec: { xferAnalogShutdownOff: 500, xferAnalogShutdownOn: 700 }, c: fullRange,
              want: "Prog: 10V, 0.1V, 1.0%, 0.7V, 0.5V" },
            { tag: "other set points", fn: 5, rec: { xferAnalogSetpointMax: 9000 }, c: fullRange,
              want: "Prog: 9V, 0.1V, 1.0%, w/o dim to off" },
            { tag: "zero", fn: 0, rec: {}, c: fullRange, want: "Undefined" },
            { tag: "six", fn: 6, rec: {}, c: fullRange, want: "Undefined" }
        ]
    }

    function test_analogFunctionText(data) {
        var a = DD.analogEditorValues(record(data.rec), data.c)
        compare(DD.analogFunctionText(data.fn, a), data.want)
    }

    function test_triacFunctionText_data() {
        return [
            { tag: "0", fn: 0, rec: {}, want: "NUV - Default" },
            { tag: "100", fn: 100, rec: {}, want: "NUV - Default" },
            { tag: "101", fn: 101, rec: {}, want: "MFG Specific" },
            { tag: "65533", fn: 65533, rec: {}, want: "MFG Specific" },
            { tag: "65534", fn: 65534, rec: {}, want: "Prog: 144°, 36°, 1.0%, w/o dim to off" },
            { tag: "65535", fn: 65535, rec: {}, want: "Prog: 144°, 36°, 1.0%, w/o dim to off" },
            { tag: "65535 with dim to off", fn: 65535,
              rec: { xferTriacShutdownOn: 1500, xferTriacShutdownOff: 1000 },
              want: "Prog: 144°, 36°, 1.0%, 27°, 18°" },
            { tag: "65536", fn: 65536, rec: {}, want: "Undefined" }
        ]
    }

    function test_triacFunctionText(data) {
        var over = data.rec
        over.xferTriacFunctionNum = data.fn
        var rec = record(over)
        var t = DD.triacEditorValues(rec, fullRange, "MV5")
        compare(DD.triacFunctionText(rec, t.toutMin), data.want)
    }

    function test_statusRefresh_data() {
        return [
            { tag: "no programmer", st: 0, phase: "", side: true, fw: "x.hex",
              led: "#C0C0C0", title: "Programmer Not Found...", buttons: false, upgrade: false, field: null, dog: false },
            { tag: "no driver", st: 1, phase: "", side: true, fw: "x.hex",
              led: "#FF0000", title: "Driver Not Connected \nPort - COM3", buttons: false, upgrade: false, field: null, dog: false },
            { tag: "reading starts the watchdog", st: 2, phase: "READING", side: true, fw: "x.hex",
              led: "#00FF00", title: "Driver Connected \nPort - COM3", buttons: false, upgrade: false, field: null, dog: true },
            { tag: "looking starts the watchdog", st: 2, phase: "LOOKING", side: true, fw: "x.hex",
              led: "#00FF00", title: "Driver Connected \nPort - COM3", buttons: false, upgrade: false, field: null, dog: true },
            { tag: "read done", st: 2, phase: "READDONE", side: true, fw: "file:///a.hex",
              led: "#00FF00", title: "Driver Connected \nPort - COM3", buttons: true, upgrade: true, field: true, dog: false },
            { tag: "placeholder firmware name", st: 2, phase: "READDONE", side: true, fw: "Firmware Filename ? ",
              led: "#00FF00", title: "Driver Connected \nPort - COM3", buttons: true, upgrade: false, field: null, dog: false },
            { tag: "short firmware name", st: 2, phase: "READDONE", side: true, fw: "a.h",
              led: "#00FF00", title: "Driver Connected \nPort - COM3", buttons: true, upgrade: false, field: null, dog: false },
            { tag: "lot running", st: 2, phase: "PROGRAMMING DONE", side: false, fw: "file:///a.hex",
              led: "#00FF00", title: "Driver Connected \nPort - COM3", buttons: false, upgrade: false, field: false, dog: false },
            { tag: "unknown state", st: 7, phase: "", side: true, fw: "file:///a.hex",
              led: "#000000", title: "", buttons: false, upgrade: false, field: null, dog: false }
        ]
    }

    function test_statusRefresh(data) {
        var r = DD.statusRefresh(data.st, "COM3", data.phase, data.side, data.fw)
        compare(r.ledColor, data.led)
        compare(r.title, data.title)
        compare(r.driverButtonsEnabled, data.buttons)
        compare(r.upgradeEnabled, data.upgrade)
        compare(r.firmwareFieldEnabled, data.field)
        compare(r.watchdogRunning, data.dog)
    }

    function test_sameStatus_data() {
        var a = DD.statusRefresh(2, "COM3", "READDONE", true, "x.hex")
        return [
            { tag: "the same status again", a: a, b: DD.statusRefresh(2, "COM3", "READDONE", true, "x.hex"), same: true },
            { tag: "another port", a: a, b: DD.statusRefresh(2, "COM4", "READDONE", true, "x.hex"), same: false },
            { tag: "reading again", a: a, b: DD.statusRefresh(2, "COM3", "READING", true, "x.hex"), same: false },
            { tag: "a field more", a: a, b: Object.assign({ prodMode: true }, a), same: false },
            { tag: "none before", a: undefined, b: a, same: false }
        ]
    }

    function test_sameStatus(data) {
        compare(DD.sameStatus(data.a, data.b), data.same)
    }

    function test_modeDialog() {
        compare(DD.modeDialogHeight(40, 1), 80)
        compare(DD.modeDialogHeight(40, 2), 140)
        compare(DD.modeDialogHeight(40, 3), 200)
        compare(DD.modeDialogOpeningUnits(false), 2)
        compare(DD.modeDialogOpeningUnits(true), 1)
    }

    function test_checkMarks_data() {
        return [
            { tag: "equal", a: "secret", b: "secret", on: true },
            { tag: "both empty", a: "", b: "", on: false },
            { tag: "different", a: "secret", b: "secreT", on: false },
            { tag: "confirmation missing", a: "secret", b: "", on: false }
        ]
    }

    function test_checkMarks(data) {
        compare(DD.passwordCheckMarksOn(data.a, data.b), data.on)
    }

    function test_passwordMatches() {
        var buf = new ArrayBuffer(3)
        var bytes = new Uint8Array(buf)
        bytes[0] = 0x61; bytes[1] = 0x62; bytes[2] = 0x63
        verify(DD.passwordMatches(buf, "abc"))
        verify(!DD.passwordMatches(buf, "abd"))
        verify(!DD.passwordMatches(buf, ""))
    }

    function test_themeColor_data() {
        return [
            { tag: "valid colour", header: "#123456", asked: "#123456", want: "#123456" },
            { tag: "refused colour", header: "#000000", asked: "notacolour", want: "#af1e23" },
            { tag: "black is accepted", header: "#000000", asked: "#000000", want: "#000000" }
        ]
    }

    function test_themeColor(data) {
        compare(DD.themeColor(data.header, data.asked), data.want)
    }

    // a real colour property refuses an invalid text the way the window relies on
    Rectangle { id: probe }

    // turned to another fixture, the sidebar shows that fixture's driver
    // whatever its read phase, never the driver shown before
    function test_chosenView_data() {
        return [
            { tag: "read", phase: "READDONE", model: "VQD50W", message: "", cached: true },
            { tag: "reading", phase: "READING", model: "Reading Driver",
              message: "Reading Driver", cached: false },
            { tag: "looking", phase: "LOOKING", model: "Searching for Driver",
              message: "Searching For Driver", cached: false },
            { tag: "programming", phase: "PROGRAMMING", model: "VQD50W",
              message: "Programming Driver", cached: true }
        ]
    }

    function test_chosenView(data) {
        var f = { morvaType: "MV5", cvAware: false, hideNTC: false, xferAware: true,
                  triacAware: true, hideDimmer: false }
        var t = record({ barcode: "VQWB8240500424", modelNumber: "VQD50W-1200-42",
                         displayModel: "VQD50W", frmVersion: "MV5_2.1.0", oprCurr: 1000,
                         himaxCurr: 1200, lowmaxCurr: 600, range: 2, strRT: "0 : 0",
                         mfgCodeWeek: 1, mfgCodeYear: 21, pcbRev: "C", factory: "F",
                         thermalFault: 0, transientFault: 0, powerFail: 0, ntcFunc: 0,
                         ntcBot: 0, ntcTop: 0, ntcRel: 0, ntcMin: 0, himaxVolt: 42000,
                         lowmaxVolt: 21000, oprVolt: 42000 })
        // what the sidebar showed of the other fixture's driver
        var before = DD.initialView(f)
        before.barcodeText = "VQWB8240500425"
        before.modelText = "VQD50W"
        var r = DD.chosenView(t, data.phase, f)
        compare(r.view.barcodeText, "VQWB8240500424")
        compare(r.view.modelText, data.model)
        compare(r.view.messageText, data.message)
        compare(r.cache !== null, data.cached)
        // the view shown before is left as it was
        compare(before.barcodeText, "VQWB8240500425")
    }

    function test_headerRefusesInvalidColour() {
        probe.color = "#000000"
        try {
            probe.color = "notacolour"
        } catch (e) {
        }
        compare(DD.themeColor(probe.color, "notacolour"), "#af1e23")
        probe.color = "#000000"
        probe.color = "#123456"
        compare(DD.themeColor(probe.color, "#123456"), "#123456")
    }
}
