import QtQuick 2.9
import QtTest 1.2
import "../../src/qml/js/trimlogic.js" as TL

// The program editor's decisions, by tables.
TestCase {
    name: "TrimLogic"

    function analog(over) {
        var a = { curve: 0, outMin: 1, minThr: 1.5, maxThr: 9, off: 0, on: 0 }
        for (var k in over)
            a[k] = over[k]
        return a
    }

    function test_curveIndexForFunction_data() {
        return [
            { tag: "1% with dim to off", a: { curve: 0, off: 0.7, on: 0.9 }, index: 0 },
            { tag: "1% without dim to off", a: { curve: 0 }, index: 1 },
            { tag: "10% with dim to off", a: { curve: 1, off: 0.6, on: 0.8 }, index: 2 },
            { tag: "10% with a zero off value", a: { curve: 1, on: 0.8 }, index: 3 },
            { tag: "log", a: { curve: 2, off: 0.7 }, index: 4, log: true },
            { tag: "ANSI", a: { curve: 3 }, index: 5 },
            { tag: "ESS linear", a: { curve: 4, maxThr: 10, minThr: 0.1, outMin: 1 }, index: 6 },
            { tag: "ESS linear, minimum rounds to 1",
              a: { curve: 4, maxThr: 10, minThr: 0.1, outMin: 1.4 }, index: 6 },
            { tag: "2% minimum is programmable",
              a: { curve: 4, maxThr: 10, minThr: 0.1, outMin: 2 }, index: 7, edit: true },
            { tag: "dim to off is programmable",
              a: { curve: 4, maxThr: 10, minThr: 0.1, off: 0.7, on: 0.9 }, index: 7,
              edit: true },
            { tag: "on value alone is programmable",
              a: { curve: 4, maxThr: 10, minThr: 0.1, on: 0.9 }, index: 7, edit: true },
            { tag: "9 V maximum is programmable", a: { curve: 4, maxThr: 9, minThr: 0.1 },
              index: 7, edit: true },
            { tag: "function above 5 opens like 5, ESS",
              a: { curve: 7, maxThr: 10, minThr: 0.1 }, index: 6 },
            { tag: "function above 5 opens like 5, programmable", a: { curve: 9 }, index: 7,
              edit: true }
        ]
    }

    function test_curveIndexForFunction(data) {
        var r = TL.curveIndexForFunction(analog(data.a))
        compare(r.index, data.index)
        compare(r.userEditable, data.edit === true)
        compare(r.logEdit, data.log === true)
    }

    function test_functionForCurveIndex() {
        var want = [0, 0, 1, 1, 2, 3, 4, 4]
        for (var i = 0; i < 8; ++i) {
            compare(TL.functionForCurveIndex(i), want[i], "index " + i)
            var e = TL.curveEditing(i)
            compare(e.userEditable, i === 7, "editable " + i)
            compare(e.logEdit, i === 4, "log " + i)
        }
    }

    function test_curveLists_data() {
        return [
            { tag: "full list", short: false, index: 2, position: 2, count: 8,
              first: "1%  w/  Dim-to-Off (Default)" },
            { tag: "short list starts with Log", short: true, index: 4, position: 0, count: 4,
              first: "Log" },
            { tag: "short list, programmable is fourth", short: true, index: 7, position: 3,
              count: 4, first: "Log" }
        ]
    }

    function test_curveLists(data) {
        var list = TL.curveList(data.short)
        compare(list.length, data.count)
        compare(list[0], data.first)
        compare(TL.listPosition(data.index, data.short), data.position)
        compare(TL.curveIndexForPosition(data.position, data.short), data.index)
        compare(list[data.position], TL.analogCurveNames[data.index])
    }

    function test_presetsTakeTheDriversValues_data() {
        return [
            { tag: "programmable driver", a: { curve: 4, outMin: 3, minThr: 0.5, maxThr: 9.5,
                                               off: 0.4, on: 0.6 }, logOut: 1 },
            { tag: "log driver keeps its minimum", a: { curve: 2, outMin: 5, minThr: 2,
                                                        maxThr: 9, off: 0.7, on: 0.9 },
              logOut: 5 }
        ]
    }

    function test_presetsTakeTheDriversValues(data) {
        var p = TL.presetsFor(analog(data.a))
        var prog = TL.rowValues(p[7], false)
        compare(prog, { maxThr: data.a.maxThr, minThr: data.a.minThr, outMin: data.a.outMin,
                        off: data.a.off, on: data.a.on })
        compare(TL.rowValues(p[7], true).maxThr, data.a.maxThr)
        compare(TL.rowValues(p[4], false), { maxThr: 9.2, minThr: data.a.minThr,
                                             outMin: data.logOut, off: data.a.off,
                                             on: data.a.on })
        // the fixed presets stay, isolated maxima included
        compare(TL.rowValues(p[6], true), { maxThr: 8.5, minThr: 0.1, outMin: 1, off: 0, on: 0 })
        compare(TL.rowValues(p[5], false), { maxThr: 9, minThr: 1.5, outMin: 1, off: 0.5,
                                             on: 0.7 })
    }

    function test_valueType_data() {
        return [
            { tag: "0-10 V", t: 0, iso: false, step: 0.01, suffix: " V", max: 10, thr: 10, dec: 2 },
            { tag: "0-10 V isolated", t: 0, iso: true, step: 0.01, suffix: " V", max: 10, thr: 8.7,
              dec: 2 },
            { tag: "TRIAC", t: 1, iso: true, step: 1, suffix: "°", max: 180, thr: 180, dec: 0 }
        ]
    }

    function test_valueType(data) {
        var v = TL.valueType(data.t, data.iso)
        compare(v.step, data.step)
        compare(v.suffix, data.suffix)
        compare(v.maximum, data.max)
        compare(v.maxThresholdMax, data.thr)
        compare(v.decimals, data.dec)
    }

    function test_groupsAndCaptions_data() {
        return [
            { tag: "MV1", type: "MV1", cv: false, range: true, current: true, voltage: false,
              hiMaxV: 24, loMaxI: 350, wide: false, checked: "Low (24 V) (175 to 350 mA)",
              caption: "Low (24 V) (175 to 350 mA)" },
            { tag: "constant voltage 24 V", type: "MV5", cv: true, range: false, current: false,
              voltage: true, hiMaxV: 24, loMaxI: 4000, wide: false, checked: "",
              caption: "(15 V - 24 V)" },
            { tag: "constant voltage 12 V", type: "MV5", cv: true, range: false, current: false,
              voltage: true, hiMaxV: 12, loMaxI: 4000, wide: false, checked: "",
              caption: "(7 V - 12 V)" },
            { tag: "half of the maximum", type: "MV5", cv: false, range: false, current: true,
              voltage: false, hiMaxV: 42, loMaxI: 1200, wide: false, checked: "",
              caption: "(600 mA to 1200 mA)" },
            { tag: "wide range: a third", type: "MV5", cv: false, range: false, current: true,
              voltage: false, hiMaxV: 42, loMaxI: 450, wide: true, checked: "",
              caption: "(150 mA to 450 mA)" }
        ]
    }

    function test_groupsAndCaptions(data) {
        var g = TL.groupsFor(data.type, data.cv)
        compare(g.range, data.range)
        compare(g.current, data.current)
        compare(g.voltage, data.voltage)
        compare(TL.rangeCaption(data.type, data.cv, data.hiMaxV, data.loMaxI, data.wide,
                                data.checked), data.caption)
    }

    function test_rangeButtonTexts() {
        var t = TL.rangeButtonTexts(48, 1400, 24, 700)
        compare(t.high, "High (48 V) (700 to 1400 mA)")
        compare(t.low, "Low (24 V) (350 to 700 mA)")
    }

    function test_currentCheck_data() {
        return [
            { tag: "at half", curr: 600, max: 1200, wide: false, ok: true, msg: "" },
            { tag: "below half", curr: 599, max: 1200, wide: false, ok: false,
              msg: "Please enter a current from: 600 mA to 1200 mA" },
            { tag: "wide range at a third", curr: 150, max: 450, wide: true, ok: true, msg: "" },
            { tag: "wide range below a third", curr: 149, max: 450, wide: true, ok: false,
              msg: "Please enter a current from: 150 mA to 450 mA" },
            { tag: "at the maximum", curr: 1200, max: 1200, wide: false, ok: true, msg: "" }
        ]
    }

    function test_currentCheck(data) {
        var c = TL.currentCheck(data.curr, data.max, data.wide)
        compare(c.ok, data.ok)
        compare(c.message, data.msg)
    }

    function test_cvYAxis_data() {
        return [
            { tag: "12 V", v: 12, max: 13, ticks: 14 },
            { tag: "24 V", v: 24, max: 26, ticks: 14 },
            { tag: "32 V", v: 32, max: 34, ticks: 18 },
            { tag: "48 V", v: 48, max: 50, ticks: 11 },
            { tag: "36 V, any other", v: 36, max: 38, ticks: 20 },
            { tag: "20 V, any other", v: 20, max: 22, ticks: 12 }
        ]
    }

    function test_cvYAxis(data) {
        compare(TL.cvYAxis(data.v), { max: data.max, ticks: data.ticks })
        compare(TL.yAxisFor(true, data.v), { max: data.max, ticks: data.ticks })
        compare(TL.yAxisFor(false, data.v).max, 110)
    }

    function test_analogCurve_data() {
        var v = { maxThr: 9, minThr: 1.5, outMin: 10, off: 0.7, on: 0.9 }
        return [
            { tag: "percent", v: v, o: { cvAware: false },
              want: [[0, 0], [0.7, 0], [0.7, 10], [1.5, 10], [9, 100], [10, 100]] },
            // minimum dimmed 20 V, operating 24 V: 10 % is 20.4 V
            { tag: "constant voltage in volts", v: v,
              o: { cvAware: true, loMaxVolt: 20, oprVolt: 24 },
              want: [[0, 0], [0.7, 0], [0.7, 20.4], [1.5, 20.4], [9, 24], [10, 24]] }
        ]
    }

    function test_analogCurve(data) {
        var p = TL.analogCurve(data.v, data.o)
        compare(p.length, data.want.length)
        for (var i = 0; i < p.length; ++i) {
            fuzzyCompare(p[i].x, data.want[i][0], 1e-9, "x " + i)
            fuzzyCompare(p[i].y, data.want[i][1], 1e-9, "y " + i)
        }
    }

    function test_logMinimumThreshold_data() {
        return [
            { tag: "1%", iso: false, cv: false, out: 1, thr: 1.0 },
            { tag: "5%", iso: false, cv: false, out: 5, thr: 1.5 },
            { tag: "10%", iso: false, cv: false, out: 10, thr: 2.5 },
            { tag: "isolated 1%: only the origin", iso: true, cv: false, out: 1, thr: 0 },
            { tag: "isolated 2.89% meets the second point", iso: true, cv: false, out: 2.89,
              thr: 1.0 },
            { tag: "isolated 10%", iso: true, cv: false, out: 10, thr: 2.0 },
            { tag: "isolated 20%", iso: true, cv: false, out: 20, thr: 3.0 },
            // the constant-voltage table compares a tenth of its outputs
            { tag: "constant voltage 1%", iso: false, cv: true, out: 1, thr: 2.5 },
            { tag: "constant voltage isolated 1%", iso: true, cv: true, out: 1, thr: 0 }
        ]
    }

    function test_logMinimumThreshold(data) {
        var o = { cvAware: data.cv, loMaxVolt: 20, oprVolt: 24 }
        var l = TL.logCurve(TL.logTable(data.iso), data.out, 0, o)
        fuzzyCompare(l.minThreshold, data.thr, 1e-9)
    }

    function test_logCurvePoints() {
        var l = TL.logCurve(TL.logTable(false), 1, 0.7, { cvAware: false })
        // the origin at 0, the step at the off threshold, the flat minimum, the table
        compare(l.points[0], { x: 0, y: 0 })
        compare(l.points[1], { x: 0.7, y: 0 })
        compare(l.points[2], { x: 0.7, y: 1 })
        compare(l.points[3], { x: 1, y: 1 })
        fuzzyCompare(l.points[4].y, 2.89, 1e-9)
        compare(l.points[l.points.length - 1], { x: 10, y: 100 })
        compare(l.points.length, 20)
    }

    function test_logOffThresholdZeroesTheTableForGood() {
        var o = { cvAware: false }
        var first = TL.logCurve(TL.logTable(false), 1, 2.0, o)
        compare(first.table.outputs.slice(0, 5), [0, 0, 0, 0, 917])
        // the dim-to-off threshold drawn back down: the zeroed points stay at the minimum
        var second = TL.logCurve(first.table, 1, 0.7, o)
        fuzzyCompare(second.minThreshold, 2.0, 1e-9)
        compare(second.points[4], { x: 1.5, y: 1 })
        // a fresh table is not touched
        compare(TL.logTable(false).outputs[2], 289)
    }

    function test_triacRegions_data() {
        var v = { maxThr: 150, minThr: 30, off: 20, on: 25 }
        return [
            { tag: "leading edge mirrors", v: v, leading: true,
              regions: [[0, 30], [30, 150], [150, 160], [160, 180]], on: 155,
              labels: [["Max", 15], ["Dimming", 90], ["Min", 150], ["Off", 172]] },
            { tag: "trailing edge runs from 180", v: v, leading: false,
              regions: [[180, 150], [150, 30], [30, 20], [20, 0]], on: 25,
              labels: [["Off", 10], ["Min", 32], ["Dimming", 90], ["Max", 165]] },
            { tag: "leading, no dim to off: minimum to the end",
              v: { maxThr: 150, minThr: 30, off: 0, on: 0 }, leading: true,
              regions: [[0, 30], [30, 150], [150, 180], [180, 180]], on: null,
              labels: [["Max", 15], ["Dimming", 90], ["Min", 165]] },
            { tag: "trailing, no dim to off", v: { maxThr: 160, minThr: 40, off: 0, on: 0 },
              leading: false, regions: [[180, 160], [160, 40], [40, 0], [0, 0]], on: null,
              labels: [["Min", 20], ["Dimming", 100], ["Max", 170]] },
            { tag: "no dimming range, no dimming label",
              v: { maxThr: 90, minThr: 90, off: 0, on: 0 }, leading: true,
              regions: [[0, 90], [90, 90], [90, 180], [180, 180]], on: null,
              labels: [["Max", 45], ["Min", 135]] },
            { tag: "crowded names are pushed back from the end",
              v: { maxThr: 175, minThr: 170, off: 165, on: 168 }, leading: false,
              regions: [[180, 175], [175, 170], [170, 165], [165, 0]], on: 168,
              labels: [["Off", 82.5], ["Min", 128], ["Dimming", 150], ["Max", 172]] },
            { tag: "a name keeps off the start",
              v: { maxThr: 175, minThr: 100, off: 0, on: 0 }, leading: true,
              regions: [[0, 5], [5, 80], [80, 180], [180, 180]], on: null,
              labels: [["Max", 8], ["Dimming", 42.5], ["Min", 130]] }
        ]
    }

    function test_triacRegions(data) {
        var r = TL.triacRegions(data.v, data.leading)
        var names = ["Max", "Dimming", "Min", "Off"]
        var colors = ["#FDFD00", "#FDD100", "#FD9800", "#000000"]
        for (var i = 0; i < 4; ++i) {
            compare(r.regions[i].name, names[i])
            compare(r.regions[i].color, colors[i])
            compare([r.regions[i].from, r.regions[i].to], data.regions[i], names[i])
        }
        compare(r.onMarker, data.on)
        compare(r.onLabel === null, data.on === null)
        compare(r.labels.length, data.labels.length)
        for (var j = 0; j < r.labels.length; ++j)
            compare([r.labels[j].name, r.labels[j].at], data.labels[j])
    }

    function test_triacLabelColours() {
        var r = TL.triacRegions({ maxThr: 150, minThr: 30, off: 20, on: 25 }, true)
        var want = { Max: "#D4D000", Dimming: "#FDD100", Min: "#FD9800", Off: "#000000" }
        for (var i = 0; i < r.labels.length; ++i)
            compare(r.labels[i].color, want[r.labels[i].name])
        compare(r.onLabel, { name: "On", at: 155, color: "#008000" })
    }

    function test_onThresholdBounds_data() {
        return [
            { tag: "no dim to off", off: 0, t: 0, edit: true, max: 10, want: { min: 0, max: 10 } },
            { tag: "0-10 V above off", off: 0.7, t: 0, edit: true, max: 10,
              want: { min: 0.71, max: 10 } },
            { tag: "editable TRIAC: 5 degrees above off", off: 20, t: 1, edit: true, max: 180,
              want: { min: 25, max: 180 } },
            { tag: "editable TRIAC without off", off: 0, t: 1, edit: true, max: 180,
              want: { min: 0, max: 0 } },
            { tag: "dimmer from the list", off: 20, t: 1, edit: false, max: 180,
              want: { min: 20.01, max: 180 } }
        ]
    }

    function test_onThresholdBounds(data) {
        var b = TL.onThresholdBounds(data.off, data.t, data.edit, data.max)
        fuzzyCompare(b.min, data.want.min, 1e-9)
        compare(b.max, data.want.max)
    }

    function test_dimToOffSwitch_data() {
        var low = { maxThr: 0.6, minThr: 0.5, outMin: 1, off: 0, on: 0 }
        return [
            { tag: "on raises low thresholds", v: low, on: true, t: 0, edit: true,
              want: { maxThr: 0.7, minThr: 0.7, outMin: 1, off: 0.7, on: 0.9 } },
            { tag: "on keeps higher thresholds",
              v: { maxThr: 9, minThr: 1.5, outMin: 1, off: 0, on: 0 }, on: true, t: 0,
              edit: true, want: { maxThr: 9, minThr: 1.5, outMin: 1, off: 0.7, on: 0.9 } },
            { tag: "on keeps a set off threshold",
              v: { maxThr: 9, minThr: 1.5, outMin: 1, off: 0.5, on: 0.6 }, on: true, t: 0,
              edit: true, want: { maxThr: 9, minThr: 1.5, outMin: 1, off: 0.5, on: 0.6 } },
            { tag: "TRIAC gets no 0-10 V defaults", v: low, on: true, t: 1, edit: true,
              want: low },
            { tag: "off clears both thresholds",
              v: { maxThr: 9, minThr: 1.5, outMin: 1, off: 0.7, on: 0.9 }, on: false, t: 0,
              edit: true, want: { maxThr: 9, minThr: 1.5, outMin: 1, off: 0, on: 0 } }
        ]
    }

    function test_dimToOffSwitch(data) {
        compare(TL.dimToOffSwitched(data.v, data.on, data.t, data.edit), data.want)
    }

    function test_ntcSeries() {
        var s = TL.ntcSeries(10000, 4700, 2200, 20)
        // round ticks past the recovery point: 0, 2000 ... 12000
        compare(s.xMax, 12000)
        compare(s.xTicks, 7)
        compare(s.labelMax, 11000)
        compare(s.throttle, [{ x: 0, y: 20 }, { x: 2200, y: 20 }, { x: 4700, y: 100 },
                             { x: 12000, y: 100 }])
        compare(s.recovery, [{ x: 2200, y: 20 }, { x: 10000, y: 20 }, { x: 10000, y: 100 }])
        compare(TL.ntcRecoveryMinimum(4700), 4800)
        compare(TL.ntcRecoveryMinimum(0), 0)
        compare(TL.ntcTopMinimum(2200), 2300)
        compare(TL.ntcTopMinimum(0), 0)
    }

    function test_roundAxis_data() {
        return [
            { tag: "recovery at 10 kohm", least: 11000, max: 12000, ticks: 7 },
            { tag: "a round figure is its own end", least: 1000, max: 1000, ticks: 11 },
            { tag: "just past a round figure", least: 5100, max: 6000, ticks: 7 },
            { tag: "odd figure", least: 7234, max: 8000, ticks: 9 },
            { tag: "large", least: 33000, max: 35000, ticks: 8 },
            { tag: "nothing set", least: 0, max: 1, ticks: 11 }
        ]
    }

    function test_roundAxis(data) {
        var a = TL.roundAxis(data.least, 11)
        compare(a.max, data.max)
        compare(a.ticks, data.ticks)
        // every tick a whole multiple of a 1, 2, 2.5 or 5 step
        var step = a.max / (a.ticks - 1)
        var mantissa = step / Math.pow(10, Math.floor(Math.log(step) / Math.LN10 + 1e-9))
        verify([1, 2, 2.5, 5].indexOf(Math.round(mantissa * 100) / 100) >= 0, String(step))
        verify(a.max >= data.least)
    }

    function test_dimmerValues_data() {
        return [
            { tag: "leading edge", rec: { id: "0065", mfr: "M", mdl: "N", minPerc: "5",
                                          spmin: "30", spmax: "150", shdoff: "20",
                                          shdon: "25", leading: "leading\n" },
              want: { id: 101, leading: true, maxThr: 150, minThr: 30, off: 20, on: 25,
                      outMin: 5 } },
            { tag: "trailing edge", rec: { id: "00C8", mfr: "M", mdl: "N", minPerc: "2",
                                           spmin: "40", spmax: "160", shdoff: "0",
                                           shdon: "0", leading: "trailing\n" },
              want: { id: 200, leading: false, maxThr: 160, minThr: 40, off: 0, on: 0,
                      outMin: 2 } },
            { tag: "fields that are not numbers count as 0",
              rec: { id: "012C", minPerc: "x", spmin: "", spmax: "150", shdoff: "n/a",
                     shdon: "0", leading: "trailing\r\n" },
              want: { id: 300, leading: false, maxThr: 150, minThr: 0, off: 0, on: 0,
                      outMin: 0 } },
            { tag: "leading edge written with CR LF",
              rec: { id: "0001", minPerc: "1", spmin: "30", spmax: "150", shdoff: "0",
                     shdon: "0", leading: "leading\r\n" },
              want: { id: 1, leading: true, maxThr: 150, minThr: 30, off: 0, on: 0,
                      outMin: 1 } },
            { tag: "user programmed 65534", rec: { id: "FFFE", leading: "leading\n" },
              want: null },
            { tag: "user programmed 65535", rec: { id: "FFFF" }, want: null }
        ]
    }

    function test_dimmerValues(data) {
        compare(TL.dimmerValues(data.rec), data.want)
    }

    function test_dimmerChoice_data() {
        var loaded = { maxThr: 162, minThr: 27, outMin: 1, off: 0, on: 0 }
        var lutron = { id: "0065", minPerc: "5", spmin: "30", spmax: "150", shdoff: "20",
                       shdon: "25", leading: "leading\n" }
        return [
            { tag: "dimmer from the list", rec: lutron, loaded: loaded, fn: 101, edit: false,
              leading: true, values: { maxThr: 150, minThr: 30, outMin: 5, off: 20, on: 25 } },
            { tag: "user programmed entry takes the driver's values",
              rec: { id: "FFFE", leading: "leading\n" }, loaded: loaded, fn: 65534, edit: true,
              leading: null, values: loaded },
            { tag: "no entry at all", rec: undefined, loaded: loaded, fn: 65535, edit: true,
              leading: null, values: loaded }
        ]
    }

    function test_dimmerChoice(data) {
        var c = TL.dimmerChoice(data.rec, data.loaded)
        compare(c.fn, data.fn)
        compare(c.editable, data.edit)
        compare(c.leading, data.leading)
        compare(c.values, data.values)
    }

    function test_switchingToTriac_data() {
        var lutron = { id: "0065", spmin: "30", spmax: "150", shdoff: "20", shdon: "25",
                       leading: "leading\n" }
        return [
            { tag: "dimmer untouched", fn: 101, dirty: false, rec: lutron, shown: 101,
              edit: false },
            { tag: "dimmer changed by hand", fn: 101, dirty: true, rec: lutron, shown: 65535,
              edit: true },
            { tag: "user programmed", fn: 65534, dirty: false, rec: { id: "FFFE" }, shown: 65534,
              edit: true }
        ]
    }

    function test_switchingToTriac(data) {
        compare(TL.triacReturn(data.fn, data.dirty), data.shown)
        compare(TL.triacEditableAfterSwitch(data.rec, data.dirty), data.edit)
    }

    // Each value changed alone makes the dimmer a user-programmed curve, and
    // what "Program" sends carries the value set by hand.
    function test_triacEditedByHand_data() {
        var same = { maxThr: 150, minThr: 30, off: 20, on: 25, outMin: 5 }
        function changed(field, value) {
            var v = TL.curveSet(same, {})
            v[field] = value
            return v
        }
        return [
            { tag: "unchanged", spin: same, dirty: false, want: false, sent: 101 },
            { tag: "maximum threshold alone", spin: changed("maxThr", 149), dirty: false,
              want: true, sent: 65535 },
            { tag: "minimum threshold alone", spin: changed("minThr", 31), dirty: false,
              want: true, sent: 65535 },
            { tag: "off point alone", spin: changed("off", 18), dirty: false, want: true,
              sent: 65535 },
            { tag: "on point alone", spin: changed("on", 27), dirty: false, want: true,
              sent: 65535 },
            { tag: "minimum output alone", spin: changed("outMin", 6), dirty: false, want: true,
              sent: 65535 },
            { tag: "changed before: not changed again", spin: { maxThr: 1, minThr: 0, off: 0,
                                                                on: 0, outMin: 0 },
              dirty: true, want: false, sent: 65535 }
        ]
    }

    function test_triacEditedByHand(data) {
        var edited = { dimmer: 101, maxThr: 150, minThr: 30, off: 20, on: 25, outMin: 5 }
        compare(TL.triacEditedByHand(data.spin, edited, data.dirty), data.want)
        // the editor keeps the flag once set, then "Program" hands the spin values back
        var loaded = TL.driverProgram(cache({}))
        var e = {
            range: 1, current: 900, voltage: { operating: 40, minimumDimmed: 30 },
            ntc: { mode: 0, recovery: 10000, top: 4700, bottom: 2200, minimum: 20 },
            analog: { curveIndex: 7, maxThr: 8, minThr: 2, outMin: 3, off: 0, on: 0 },
            triac: TL.curveSet(data.spin, { dimmer: edited.dimmer }),
            triacChangedByHand: data.dirty || data.want
        }
        var p = TL.editedProgram(loaded, e, false, true)
        compare(p.triac, TL.curveSet(data.spin, { dimmer: data.sent }))
    }

    function test_analogToProgram_data() {
        var loaded = { curve: 0, maxThr: 9, minThr: 1.5, off: 0, on: 0, outMin: 0 }
        var edited = { curveIndex: 4, maxThr: 9.2, minThr: 1.5, off: 0.7, on: 0.9, outMin: 5 }
        return [
            { tag: "dimmer group shown: as edited", l: loaded, e: edited, shown: true,
              want: { curve: 2, maxThr: 9.2, minThr: 1.5, off: 0.7, on: 0.9, outMin: 5 } },
            // an MV1's hidden curve: not the preset's 1 %, the driver's own
            { tag: "dimmer group hidden: as loaded", l: loaded,
              e: { curveIndex: 1, maxThr: 9, minThr: 1.5, off: 0, on: 0, outMin: 1 },
              shown: false, want: loaded }
        ]
    }

    function test_analogToProgram(data) {
        var a = TL.analogToProgram(data.l, data.e, data.shown)
        for (var k in data.want)
            compare(a[k], data.want[k], k)
    }

    function results(over) {
        var s = {
            oprcurr: 1000, hiLow: 1, hiMax: 1200, loMax: 1200, cvAware: false, oprVolt: 42,
            loMaxVolt: 42, ntcFunc: 1, ntcRel: 10000, ntcTop: 4700, ntcBot: 2200, ntcMin: 20,
            aFunct: 4, aoutMin: 1.2, aspMax: 9, aspMin: 1.5, ashoff: 0.7, ashon: 0.9,
            tFunct: 65535, toutMin: 1.2, tspMax: 162, tspMin: 27, tshoff: 0, tshon: 0
        }
        for (var k in over)
            s[k] = over[k]
        return s
    }

    // The program and driver of a row of flat columns, written.
    function programmed(s) {
        var p = {
            range: s.hiLow, current: s.oprcurr,
            voltage: { operating: s.oprVolt, minimumDimmed: s.loMaxVolt },
            ntc: { mode: s.ntcFunc, recovery: s.ntcRel, top: s.ntcTop, bottom: s.ntcBot,
                   minimum: s.ntcMin },
            analog: { curve: s.aFunct, outMin: s.aoutMin, maxThr: s.aspMax, minThr: s.aspMin,
                      off: s.ashoff, on: s.ashon },
            triac: { dimmer: s.tFunct, outMin: s.toutMin, maxThr: s.tspMax, minThr: s.tspMin,
                     off: s.tshoff, on: s.tshon }
        }
        var d = { cvAware: s.cvAware, highMaxCurrent: s.hiMax, lowMaxCurrent: s.loMax }
        var w = TL.programWrites(p, d)
        var m = { order: [] }
        for (var i = 0; i < w.length; ++i) {
            m.order.push(w[i].name)
            m[w[i].name] = w[i].value
        }
        return m
    }

    function test_programOrder_data() {
        return [
            { tag: "current driver", cv: false },
            { tag: "constant voltage", cv: true }
        ]
    }

    function test_programOrder(data) {
        var m = programmed(results({ cvAware: data.cv }))
        var want = ["confOprCurr", "confNtcBot", "confNtcFunc", "confNtcMin", "confNtcRel",
                    "confNtcTop"]
        if (data.cv)
            want.push("confOprVolt", "confLowMaxVolt")
        want.push("confXferAnalogFunctionNum", "confXferAnalogOutputMin",
                  "confXferAnalogSetpointMax", "confXferAnalogSetpointMin",
                  "confXferAnalogShutdownOff", "confXferAnalogShutdownOn",
                  "confXferTriacFunctionNum", "confXferTriacSetpointMax",
                  "confXferTriacSetpointMin", "confXferTriacShutdownOff",
                  "confXferTriacShutdownOn", "confXferTriacOutputMin", "confRange")
        compare(m.order, want)
    }

    function test_programConversions_data() {
        return [
            { tag: "low range", over: {},
              want: { confOprCurr: 1000, confRange: 1, confXferAnalogFunctionNum: 5,
                      confXferAnalogOutputMin: 100, confXferAnalogSetpointMax: 9000,
                      confXferAnalogSetpointMin: 1500, confXferAnalogShutdownOff: 700,
                      confXferAnalogShutdownOn: 900, confXferTriacSetpointMax: 9000,
                      confXferTriacSetpointMin: 1500, confXferTriacOutputMin: 100,
                      confNtcRel: 10000, confNtcMin: 20 } },
            // the range maximum is the high range's: 1 % of 700 mA of 1400 mA
            { tag: "high range", over: { hiLow: 2, hiMax: 1400, loMax: 700, oprcurr: 700,
                                         aoutMin: 1, toutMin: 1, aFunct: 2 },
              want: { confOprCurr: 700, confRange: 2, confXferAnalogFunctionNum: 3,
                      confXferAnalogOutputMin: 50, confXferTriacOutputMin: 50 } },
            { tag: "wide range at a third", over: { hiMax: 450, loMax: 450, oprcurr: 150,
                                                    aoutMin: 1, toutMin: 10, aFunct: 0 },
              want: { confOprCurr: 150, confXferAnalogFunctionNum: 1,
                      confXferAnalogOutputMin: 33, confXferTriacOutputMin: 333 } },
            { tag: "constant voltage in millivolts",
              over: { cvAware: true, oprVolt: 23.5, loMaxVolt: 20.1, oprcurr: 4000,
                      loMax: 4000, hiMax: 4000, aoutMin: 1 },
              want: { confOprVolt: 23500, confLowMaxVolt: 20100, confXferAnalogOutputMin: 100 } },
            { tag: "TRIAC function as edited", over: { tFunct: 101 },
              want: { confXferTriacFunctionNum: 101 } }
        ]
    }

    function test_programConversions(data) {
        var m = programmed(results(data.over))
        for (var k in data.want)
            compare(m[k], data.want[k], k)
    }

    // Values the driver cannot hold are rounded to the nearest whole number
    // and kept within the 16-bit field.
    function test_programRoundsAndClamps_data() {
        return [
            { tag: "off angle 10 degrees is 555.556 counts", over: { tshoff: 10, tshon: 15 },
              key: "confXferTriacShutdownOff", want: 556 },
            { tag: "on angle 15 degrees is 833.334 counts", over: { tshoff: 10, tshon: 15 },
              key: "confXferTriacShutdownOn", want: 833 },
            { tag: "180 degrees is 10000 counts", over: { tspMax: 180 },
              key: "confXferTriacSetpointMax", want: 10000 },
            { tag: "2.01 V is 2010 mV, not 2009", over: { aspMin: 2.01 },
              key: "confXferAnalogSetpointMin", want: 2010 },
            { tag: "70 V constant voltage is beyond the field",
              over: { cvAware: true, oprVolt: 70, loMaxVolt: 66 }, key: "confOprVolt",
              want: 65535 },
            { tag: "NTC recovery beyond the field", over: { ntcRel: 100000 }, key: "confNtcRel",
              want: 65535 },
            { tag: "no range maximum gives no output minimum",
              over: { loMax: 0, oprcurr: 0 }, key: "confXferAnalogOutputMin", want: 0 },
            { tag: "output minimum rounds", over: { aoutMin: 1.25, oprcurr: 1000, loMax: 1200 },
              key: "confXferAnalogOutputMin", want: 104 }
        ]
    }

    function test_programRoundsAndClamps(data) {
        var m = programmed(results(data.over))
        compare(m[data.key], data.want)
        // every value is a whole number the field holds
        for (var i = 0; i < m.order.length; ++i) {
            var v = m[m.order[i]]
            verify(v === Math.round(v) && v >= 0 && v <= 65535, m.order[i] + " " + v)
        }
    }

    function cache(over) {
        var c = { hiLow: 2, hiMaxI: 1400, loMaxI: 700, hiMaxV: 48, loMaxV: 24, oprVolt: 46,
                  oprCurr: 1000, tFunct: 1, tspMin: 27, tspMax: 162, tshoff: 0, tshon: 0,
                  toutMin: 1, aFunct: 3, aoutMin: 1, aspMin: 1.5, aspMax: 9, ashoff: 0.7,
                  ashon: 0.9, ntcMin: 30, ntcRel: 12000, ntcBot: 3300, ntcTop: 6800,
                  ntcFnVal: 2 }
        for (var k in over)
            c[k] = over[k]
        return c
    }

    function test_driverProgram_data() {
        return [
            { tag: "as read", over: {}, curve: 3 },
            { tag: "a function above 4 opens like 4", over: { aFunct: 7 }, curve: 4 },
            // as the window's whole-number fields held them
            { tag: "counts cut to whole numbers", over: { oprCurr: 1000.7, ntcRel: 12000.2 },
              curve: 3 }
        ]
    }

    function test_driverProgram(data) {
        var p = TL.driverProgram(cache(data.over))
        compare(p.range, 2)
        compare(p.current, 1000)
        compare(p.voltage, { operating: 46, minimumDimmed: 24 })
        compare(p.ntc, { mode: 2, recovery: 12000, top: 6800, bottom: 3300, minimum: 30 })
        compare(p.analog, { curve: data.curve, maxThr: 9, minThr: 1.5, outMin: 1, off: 0.7,
                            on: 0.9 })
        compare(p.triac, { dimmer: 1, maxThr: 162, minThr: 27, outMin: 1, off: 0, on: 0 })
        compare(TL.programProblems(p), [])
        var r = TL.driverRatings({ hiMaxV: 48.5, loMaxV: 24, hiMaxI: 1400.9, loMaxI: 700 })
        compare(r, { hiMaxV: 48.5, loMaxV: 24, hiMaxI: 1400, loMaxI: 700 })
        // the copy shares nothing
        var c = TL.copyProgram(p)
        c.analog.maxThr = 5
        compare(p.analog.maxThr, 9)
    }

    function test_programProblems_data() {
        function spoilt(f) {
            var p = TL.driverProgram(cache({}))
            f(p)
            return p
        }
        return [
            { tag: "no program", p: null, want: ["program"] },
            { tag: "empty program", p: TL.emptyProgram(), want: [] },
            { tag: "a group missing", p: spoilt(function (p) { delete p.ntc }),
              want: ["ntc.mode", "ntc.recovery", "ntc.top", "ntc.bottom", "ntc.minimum"] },
            { tag: "text for a number", p: spoilt(function (p) { p.current = "1000" }),
              want: ["current"] },
            { tag: "not a number", p: spoilt(function (p) { p.triac.off = NaN }),
              want: ["triac.off"] },
            { tag: "an endless value", p: spoilt(function (p) { p.analog.on = Infinity }),
              want: ["analog.on"] }
        ]
    }

    function test_programProblems(data) {
        compare(TL.programProblems(data.p), data.want)
    }

    function test_editorDriver() {
        var g = { isolatedDriver: false, morvaType: "MV5", cvAware: false, hideDimmer: false }
        var s = { showNTC: 1, showXfer: 1, showTriac: 0 }
        var d = TL.editorDriver({ hiMaxV: 48, loMaxV: 24, hiMaxI: 1400, loMaxI: 700 }, g, s,
                                true, true)
        compare(d.family, "MV5")
        compare(d.highMaxCurrent, 1400)
        compare(d.lowMaxCurrent, 700)
        compare(d.highMaxVolts, 48)
        compare(d.lowMaxVolts, 24)
        verify(d.wideCurrentRange)
        verify(d.shortCurveList)
        verify(d.showNtc)
        verify(d.showDimmer)
        verify(!d.showTriac)
        // an editor opened on nothing shows the dimmer of an MV5
        compare(TL.unknownDriver().family, "MV5")
        verify(TL.unknownDriver().showDimmer)
    }

    function test_editedProgram_data() {
        return [
            { tag: "current driver keeps the voltages as loaded", cv: false, shown: true,
              dirty: false, volts: { operating: 46, minimumDimmed: 24 }, curve: 4,
              dimmer: 101 },
            { tag: "constant voltage takes the edited voltages", cv: true, shown: true,
              dirty: false, volts: { operating: 40, minimumDimmed: 30 }, curve: 4,
              dimmer: 101 },
            { tag: "hidden dimmer group keeps the curve as loaded", cv: false, shown: false,
              dirty: false, volts: { operating: 46, minimumDimmed: 24 }, curve: 3,
              dimmer: 101 },
            { tag: "a dimmer changed by hand is user programmed", cv: false, shown: true,
              dirty: true, volts: { operating: 46, minimumDimmed: 24 }, curve: 4,
              dimmer: 65535 }
        ]
    }

    function test_editedProgram(data) {
        var loaded = TL.driverProgram(cache({}))
        var e = {
            range: 1, current: 900, voltage: { operating: 40, minimumDimmed: 30 },
            ntc: { mode: 0, recovery: 10000, top: 4700, bottom: 2200, minimum: 20 },
            analog: { curveIndex: 7, maxThr: 8, minThr: 2, outMin: 3, off: 0, on: 0 },
            triac: { dimmer: 101, maxThr: 150, minThr: 30, outMin: 5, off: 20, on: 25 },
            triacChangedByHand: data.dirty
        }
        var p = TL.editedProgram(loaded, e, data.cv, data.shown)
        compare(p.range, 1)
        compare(p.current, 900)
        compare(p.voltage, data.volts)
        compare(p.ntc, e.ntc)
        compare(p.analog.curve, data.curve)
        compare(p.analog.maxThr, data.shown ? 8 : 9)
        compare(p.triac, { dimmer: data.dimmer, maxThr: 150, minThr: 30, outMin: 5, off: 20,
                           on: 25 })
        compare(TL.programProblems(p), [])
    }

    // A field of 1.5 to 8.7 V unless a row says otherwise.
    function test_spinEntry_data() {
        return [
            { tag: "above the maximum", text: "9.5", value: 8.7 },
            { tag: "above the maximum, two digits", text: "12", value: 8.7 },
            { tag: "just above the maximum", text: "8.9", value: 8.7 },
            { tag: "below the minimum", text: "0.3", value: 1.5 },
            { tag: "negative", text: "-2", value: 1.5 },
            { tag: "inside", text: "7.25", value: 7.25 },
            { tag: "the bounds themselves", text: "8.70 V", value: 8.7 },
            { tag: "with its suffix and blanks", text: " 3.5 V ", value: 3.5 },
            { tag: "comma as decimal point", text: "4,5", value: 4.5 },
            { tag: "a bare decimal point after digits", text: "3.", value: 3 },
            { tag: "leading decimal point", text: ".5", value: 1.5 },
            { tag: "rounded to the decimals", text: "3.456", value: 3.46 },
            { tag: "whole numbers round", decimals: 0, min: 0, max: 1200, suffix: "",
              text: "700.6", value: 701 },
            { tag: "crossed bounds: the minimum wins", min: 5, max: 2, text: "3", value: 5 },
            { tag: "degrees", decimals: 0, min: 0, max: 180, suffix: "°", text: "200°",
              value: 180 },
            { tag: "empty", text: "", ok: false },
            { tag: "only a sign", text: "-", ok: false },
            { tag: "only a decimal point", text: ".", ok: false },
            { tag: "only the suffix", text: " V", ok: false },
            { tag: "two decimal points", text: "1.2.3", ok: false }
        ]
    }

    function test_spinEntry(data) {
        var e = TL.spinEntry(data.text, "", data.suffix === undefined ? " V" : data.suffix,
                             data.min === undefined ? 1.5 : data.min,
                             data.max === undefined ? 8.7 : data.max,
                             data.decimals === undefined ? 2 : data.decimals)
        compare(e.ok, data.ok !== false)
        if (e.ok)
            compare(e.value, data.value)
    }

    // What the field lets through as the operator types, key by key.
    function test_spinEntryPattern_data() {
        return [
            { tag: "empty", text: "", pass: true },
            { tag: "digits", text: "12", pass: true },
            { tag: "sign alone", text: "-", pass: true },
            { tag: "decimal point", text: "9.", pass: true },
            { tag: "two places", text: "9.55", pass: true },
            { tag: "three places", text: "9.555", pass: false },
            { tag: "comma", text: "9,5", pass: true },
            { tag: "with the suffix", text: "8.70 V", pass: true },
            { tag: "suffix cut back to its blank", text: "8.70 ", pass: true },
            { tag: "a letter", text: "9x", pass: false },
            { tag: "another unit", text: "9 A", pass: false },
            { tag: "two decimal points", text: "1.2.", pass: false },
            { tag: "whole numbers: no decimal point", decimals: 0, suffix: " Ω", text: "47.",
              pass: false },
            { tag: "whole numbers with their suffix", decimals: 0, suffix: " Ω",
              text: "4700 Ω", pass: true },
            { tag: "a suffix holding pattern characters", decimals: 1, suffix: "%",
              text: "5.5%", pass: true },
            { tag: "prefix", prefix: "$", text: "$ 3.5", pass: true }
        ]
    }

    function test_spinEntryPattern(data) {
        var re = new RegExp(TL.spinEntryPattern(data.prefix === undefined ? "" : data.prefix,
                                                data.suffix === undefined ? " V" : data.suffix,
                                                data.decimals === undefined ? 2 : data.decimals))
        compare(re.test(data.text), data.pass)
    }
}
