import QtQuick 2.9
import QtTest 1.2
import "../../src/qml/js/lotpanel.js" as LP

// The lot panel's decisions: gauge, paths, quantities, the values shown and
// the buttons per lot state.
TestCase {
    name: "LotPanel"

    function test_gauge_data() {
        return [
            { tag: "no lot still draws a scale", qty: 0, max: 1, step: 1 },
            { tag: "one", qty: 1, max: 1, step: 1 },
            { tag: "nine", qty: 9, max: 9, step: 1 },
            { tag: "ten", qty: 10, max: 10, step: 1 },
            { tag: "twelve", qty: 12, max: 12, step: 1 },
            { tag: "fifteen rounds up", qty: 15, max: 15, step: 2 },
            { tag: "two hundred", qty: 200, max: 200, step: 20 },
            { tag: "largest lot", qty: 32767, max: 32767, step: 3277 }
        ]
    }

    function test_gauge(data) {
        var max = LP.gaugeMaximum(data.qty)
        compare(max, data.max)
        compare(LP.gaugeTickStep(max), data.step)
    }

    function test_urlToPath_data() {
        return [
            { tag: "drive path", url: "file:///C:/logs", path: "C:/logs" },
            { tag: "drive path, lower-case letter", url: "file:///d:/a b/c", path: "d:/a b/c" },
            { tag: "network path keeps its slashes", url: "file://server/share/logs",
              path: "//server/share/logs" },
            { tag: "plain absolute path keeps its root", url: "file:///home/op/logs",
              path: "/home/op/logs" },
            { tag: "not a URL", url: "/home/op/logs", path: "/home/op/logs" }
        ]
    }

    function test_urlToPath(data) {
        compare(LP.urlToPath(data.url), data.path)
    }

    function test_dialogStart_data() {
        return [
            { tag: "network path", path: "\\\\server\\logs", url: "file:\\\\server\\logs" },
            { tag: "drive path", path: "C:/logs", url: "file:///C:/logs" },
            { tag: "absolute path", path: "/home/op", url: "file:///home/op" }
        ]
    }

    function test_dialogStart(data) {
        compare(LP.dialogStartUrl(data.path), data.url)
    }

    function test_quantity_data() {
        return [
            { tag: "three", text: "3", ok: true, value: 3 },
            { tag: "blanks around", text: " 12 ", ok: true, value: 12 },
            { tag: "largest", text: "32767", ok: true, value: 32767 },
            { tag: "zero", text: "0", ok: false },
            { tag: "letters", text: "abc", ok: false },
            { tag: "empty", text: "", ok: false },
            { tag: "negative", text: "-4", ok: false },
            { tag: "fraction", text: "3.5", ok: false },
            { tag: "number then letters", text: "3x", ok: false },
            { tag: "beyond the counter", text: "32768", ok: false },
            { tag: "would wrap to 4464", text: "70000", ok: false },
            { tag: "would turn negative", text: "40000", ok: false }
        ]
    }

    function test_quantity(data) {
        var q = LP.parseQuantity(data.text)
        compare(q.ok, data.ok)
        if (data.ok) {
            compare(q.value, data.value)
            compare(q.message, "")
        } else {
            compare(q.value, 0)
            compare(q.message, "Lot Quantity must be a whole number from 1 to 32767.")
        }
    }

    function test_buttons_data() {
        return [
            { tag: "idle", state: "idle", net: false, start: true, abort: false, files: true, side: true },
            { tag: "idle, network database", state: "idle", net: true, start: true, abort: false,
              files: false, side: true },
            { tag: "running", state: "running", net: false, start: false, abort: true, files: false,
              side: false },
            { tag: "paused", state: "paused", net: false, start: true, abort: true, files: false,
              side: false },
            { tag: "aborted", state: "aborted", net: false, start: true, abort: false, files: null,
              side: false },
            { tag: "invalid values", state: "invalid", net: false, start: true, abort: true,
              files: false, side: false },
            { tag: "invalid values in a running lot", state: "invalid", net: false, active: true,
              start: false, abort: true, files: false, side: false }
        ]
    }

    function test_buttons(data) {
        var b = LP.buttonStates(data.state, data.net, data.active === true)
        compare(b.start, data.start)
        compare(b.abort, data.abort)
        compare(b.files, data.files)
        compare(b.sidebar, data.side)
    }

    function test_lotButtons_data() {
        return [
            { tag: "start while idle opens the selection", paused: 0, active: false,
              start: "select", abort: "idle" },
            { tag: "running: abort pauses", paused: 0, active: true, start: "select",
              abort: "pause" },
            { tag: "paused: start resumes, abort aborts", paused: 1, active: true,
              start: "resume", abort: "abort" },
            { tag: "invalid values without a lot: abort returns to idle", paused: 0,
              active: false, start: "select", abort: "idle" }
        ]
    }

    function test_lotButtons(data) {
        compare(LP.startAction(data.paused), data.start)
        compare(LP.abortAction(data.paused, data.active), data.abort)
    }

    function test_notification_data() {
        return [
            { tag: "transparent", color: "transparent", title: true, ok: "green", err: "red" },
            { tag: "green", color: "green", title: false, ok: "white", err: "white" },
            { tag: "yellow", color: "yellow", title: false, ok: "white", err: "black" },
            { tag: "red", color: "red", title: false, ok: "white", err: "white" }
        ]
    }

    function test_notification(data) {
        compare(LP.noteTitle(data.color),
                data.title ? "LOT PROGRAMMING PROGRESS NOTIFICATION UPDATE..." : "")
        compare(LP.successTextColor(data.color), data.ok)
        compare(LP.errorTextColor(data.color), data.err)
    }

    function test_noteTexts() {
        var s = LP.noteTexts(0, "done")
        compare(s.success, "done")
        verify(s.successVisible && !s.errorVisible)
        var e = LP.noteTexts(20, "fail")
        compare(e.error, "fail")
        verify(!e.successVisible && e.errorVisible)
        compare(LP.noteTexts(5, "x"), null)
    }

    // the record changing under a lot: the lot's own figures, whatever a driver
    // or the editor left in the record; without a lot the panel keeps its text
    function test_valuesAfterRecordChange() {
        var row = { oprCurr: "900", oprVolt: "42", range: "Low", voltRange: "20-42" }
        compare(LP.valuesAfterRecordChange(null, "MV5"), null)
        compare(LP.valuesAfterRecordChange(undefined, "MV1"), null)
        var v = LP.valuesAfterRecordChange(row, "MV5")
        compare([v.current, v.voltage, v.rangeValue], ["900 mA", "42 Vdc", ""])
        var mv1 = LP.valuesAfterRecordChange(row, "MV1")
        compare([mv1.current, mv1.voltage, mv1.rangeCaption, mv1.rangeValue],
                ["900 mA", "42 Vdc", "Range: ", "Low(42) (Vdc)"])
    }

    function test_configurationValues() {
        var row = { oprCurr: "900", oprVolt: "42", range: "Low", voltRange: "20-42" }
        var p = LP.programValues(row)
        compare([p.current, p.voltage, p.rangeValue], ["900 mA", "42 Vdc", "Low(20-42) (Vdc)"])
        var mv1 = LP.lotValues(row, "MV1")
        compare([mv1.rangeCaption, mv1.rangeValue], ["Range: ", "Low(42) (Vdc)"])
        var mv5 = LP.lotValues(row, "MV5")
        compare([mv5.current, mv5.voltage, mv5.rangeCaption, mv5.rangeValue],
                ["900 mA", "42 Vdc", "", ""])
    }

    function test_columns() {
        compare(LP.configColumns.length, 35)
        var hidden = []
        for (var i = 0; i < LP.configColumns.length; ++i)
            if (!LP.configColumns[i].shown)
                hidden.push(LP.configColumns[i].role)
        compare(hidden, ["voltRange", "ocVolt", "offsCurr", "offsVolt", "ssCurr", "ssVolt",
                         "rdCurr", "rdVolt", "dimStbDly", "tsStbDly", "dimSlewRate"])
        compare(LP.configColumns[0].title, "Config Description")
        compare(LP.configColumns[1].title, "Operating\nCurrent (mA)")
    }

    function test_rows() {
        compare(LP.rowColor(true, false), "blue")
        compare(LP.rowColor(false, false), "white")
        compare(LP.rowColor(false, true), "#F5F5F5")
        compare(LP.editButtonsShown(false, false), true)
        compare(LP.editButtonsShown(true, false), false)
        compare(LP.editButtonsShown(false, true), false)
        compare(LP.modelIndex(["A", "B"], "B"), 1)
        compare(LP.modelIndex(["A", "B"], "C"), -1)
        var rows = [{ desCription: "a" }, { desCription: "b" }, { desCription: "c" }]
        compare(LP.withoutRow(rows, 1).map(function (r) { return r.desCription }), ["a", "c"])
        var renamed = LP.renamedRows(rows, 2, "z")
        compare(renamed[2].desCription, "z")
        compare(rows[2].desCription, "c")
    }

    function test_cellText_data() {
        var rows = [{ desCription: "Office", oprCurr: 0, range: "Low" }, null]
        return [
            { tag: "text", rows: rows, row: 0, role: "desCription", want: "Office" },
            { tag: "zero is shown", rows: rows, row: 0, role: "oprCurr", want: "0" },
            { tag: "key the row lacks", rows: rows, row: 0, role: "ntcFunc", want: "" },
            { tag: "empty row", rows: rows, row: 1, role: "range", want: "" },
            { tag: "row beyond the list", rows: rows, row: 2, role: "range", want: "" },
            { tag: "no row", rows: rows, row: -1, role: "range", want: "" }
        ]
    }

    function test_cellText(data) {
        compare(LP.cellText(data.rows, data.row, data.role), data.want)
    }

    function test_metricsTexts_data() {
        return [
            { tag: "nothing yet", m: { firstPassYield: -1, recentPerHour: -1 },
              recent: "\u2014", fpy: "\u2014" },
            { tag: "no figures at all", m: {}, recent: "\u2014", fpy: "\u2014" },
            { tag: "whole yield", m: { firstPassYield: 100, firstPassPassed: 3,
                                       firstPassDrivers: 3, recentPerHour: 359.6 },
              recent: "360 /h", fpy: "100 % (3 of 3)" },
            { tag: "a third", m: { firstPassYield: 100 / 3, firstPassPassed: 1,
                                   firstPassDrivers: 3, recentPerHour: 0 },
              recent: "0 /h", fpy: "33.3 % (1 of 3)" },
            { tag: "almost all is not rounded up to all",
              m: { firstPassYield: 99.96, firstPassPassed: 2499, firstPassDrivers: 2500,
                   recentPerHour: 0.4 },
              recent: "0 /h", fpy: "99.9 % (2499 of 2500)" },
            { tag: "two thirds round up", m: { firstPassYield: 200 / 3, firstPassPassed: 2,
                                               firstPassDrivers: 3 },
              recent: "\u2014", fpy: "66.7 % (2 of 3)" },
            { tag: "rounds down below the half", m: { firstPassYield: 100 * 6 / 7,
                                                      firstPassPassed: 6, firstPassDrivers: 7 },
              recent: "\u2014", fpy: "85.7 % (6 of 7)" },
            { tag: "nearest tenth of a large lot",
              m: { firstPassYield: 100 * 999 / 1001, firstPassPassed: 999,
                   firstPassDrivers: 1001 },
              recent: "\u2014", fpy: "99.8 % (999 of 1001)" },
            { tag: "almost none is not rounded down to none",
              m: { firstPassYield: 100 / 2500, firstPassPassed: 1, firstPassDrivers: 2500 },
              recent: "\u2014", fpy: "0.1 % (1 of 2500)" }
        ]
    }

    function test_metricsTexts(data) {
        compare(LP.rateText(data.m.recentPerHour), data.recent)
        compare(LP.yieldText(data.m), data.fpy)
    }

    function test_failuresText_data() {
        return [
            { tag: "none", failures: [], text: "none" },
            { tag: "missing", failures: undefined, text: "none" },
            { tag: "codes as the log writes them", failures: [{ bits: "10", count: 3 },
                                                               { bits: "1", count: 1 }],
              text: "(10) \u00d73, (1) \u00d71" },
            { tag: "three at most", failures: [{ bits: "100", count: 5 }, { bits: "10", count: 2 },
                                               { bits: "1", count: 1 }, { bits: "1000", count: 1 },
                                               { bits: "10000", count: 1 }],
              text: "(100) \u00d75, (10) \u00d72, (1) \u00d71, +2 more" }
        ]
    }

    function test_failuresText(data) {
        compare(LP.failuresText(data.failures), data.text)
    }

    function test_failureCode_data() {
        return [
            { tag: "as the log, twelve digits", bits: "100000000001", text: "(100000000001)" },
            { tag: "longer in hexadecimal", bits: "1" + "0".repeat(40), text: "(0x10000000000)" },
            { tag: "a full 64-bit mask", bits: "1".repeat(64), text: "(0xFFFFFFFFFFFFFFFF)" },
            { tag: "uneven nibbles", bits: "1011010110101", text: "(0x16B5)" }
        ]
    }

    function test_failureCode(data) {
        compare(LP.failureCodeText(data.bits), data.text)
    }

    function test_cyclePlot_data() {
        return [
            { tag: "empty lot still draws axes", cycles: [], pass: 0, fail: 0, xMax: 5,
              yMax: 10 },
            { tag: "pass and fail apart, numbered in order",
              cycles: [{ seconds: 8, pass: true }, { seconds: 12, pass: false },
                       { seconds: 9, pass: true }],
              pass: 2, fail: 1, xMax: 5, yMax: 20, failX: 2 },
            { tag: "room above the slowest", cycles: [{ seconds: 55, pass: true }],
              pass: 1, fail: 0, xMax: 5, yMax: 120 },
            { tag: "a driver left for hours", cycles: [{ seconds: 7200, pass: true }],
              pass: 1, fail: 0, xMax: 5, yMax: 9600 },
            { tag: "a long lot plots its latest drivers", long: 32767, pass: 500, fail: 0,
              xMin: 32267, xMax: 32768, yMax: 10 }
        ]
    }

    function test_cyclePlot(data) {
        var cycles = data.cycles
        if (data.long !== undefined) {
            cycles = []
            for (var n = 0; n < data.long; ++n)
                cycles.push({ seconds: 9, pass: true })
        }
        var p = LP.cyclePlot(cycles)
        compare(p.xMin, data.xMin !== undefined ? data.xMin : 0)
        compare(p.pass.length, data.pass)
        compare(p.fail.length, data.fail)
        compare(p.xMax, data.xMax)
        compare(p.yMax, data.yMax)
        if (data.failX !== undefined)
            compare(p.fail[0].x, data.failX)
        for (var i = 0; i < p.pass.length; ++i)
            verify(p.pass[i].y <= p.yMax)
    }
    // widths of 7 pixels a character, so the table reads plainly
    function test_descriptionColumnWidth_data() {
        return [
            { tag: "no rows: the heading", texts: [], width: 147 },
            { tag: "short descriptions: the heading", texts: ["900 mA", "Office"], width: 147 },
            { tag: "the longest one with its padding",
              texts: ["Office", "Warehouse high bay 900 mA dim to off"], width: 36 * 7 + 12 },
            { tag: "too long for the table: the most", texts: [new Array(80).join("x")],
              width: 300 },
            { tag: "a row without a description", texts: [undefined, "Stairs 350"], width: 147 }
        ]
    }

    function test_descriptionColumnWidth(data) {
        var rows = data.texts.map(function (t) {
            return t === undefined ? { oprCurr: 900 } : { desCription: t }
        })
        compare(LP.descriptionColumnWidth(rows, function (t) { return t.length * 7 }, 147, 300),
                data.width)
    }
}
