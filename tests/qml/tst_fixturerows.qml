import QtQuick 2.9
import QtQuick.Window 2.2
import QtTest 1.2
import "../../src/qml/js/fixturerows.js" as FR
import "../../src/qml/views"

// The fixture rows: when they are shown, each lamp's colour, the port's short
// name and the text beside the lamp; and the view drawing one row a fixture.
TestCase {
    name: "FixtureRows"
    when: windowShown

    function test_shown_data() {
        return [
            { tag: "no gang", gang: null, shown: false },
            { tag: "one fixture", gang: { count: 1 }, shown: false },
            { tag: "two fixtures", gang: { count: 2 }, shown: true },
            { tag: "eight fixtures", gang: { count: 8 }, shown: true }
        ]
    }

    function test_shown(data) {
        compare(FR.shown(data.gang), data.shown)
    }

    function test_lamp_data() {
        return [
            { tag: "pass", lamp: "pass", role: "passColor", text: "Pass", textRole: "labelColor" },
            { tag: "warning", lamp: "warning", role: "warningColor", text: "Warning",
              textRole: "labelColor" },
            { tag: "fail", lamp: "fail", role: "failColor", text: "Fail", textRole: "failColor" },
            { tag: "adapter gone is red", lamp: "absent", role: "failColor", text: "Adapter gone",
              textRole: "failColor" },
            { tag: "adapter gone hides its last pass", lamp: "absent", verdict: "Pass",
              role: "failColor", text: "Adapter gone", textRole: "failColor" },
            { tag: "no driver", lamp: "empty", role: "lampIdleColor", text: "No driver",
              textRole: "labelColor" },
            { tag: "reading", lamp: "reading", role: "busyColor", text: "Reading",
              textRole: "labelColor" },
            { tag: "programming", lamp: "programming", role: "busyColor", text: "Programming",
              textRole: "labelColor" },
            { tag: "waiting", lamp: "waiting", role: "waitingColor", text: "Waiting",
              textRole: "labelColor" },
            { tag: "read, no lot running: ready, not waiting", lamp: "ready",
              role: "lampIdleColor", text: "Ready", textRole: "labelColor" },
            { tag: "the lot completed: done, not waiting", lamp: "done", role: "lampIdleColor",
              text: "Done", textRole: "labelColor" },
            { tag: "the verdict's own words", lamp: "fail", verdict: "Fail (0101)",
              role: "failColor", text: "Fail (0101)", textRole: "failColor" },
            { tag: "a lamp not known never looks passed", lamp: "dazzling", verdict: "",
              role: "lampIdleColor", text: "Unknown", textRole: "labelColor" },
            { tag: "no lamp", lamp: undefined, role: "lampIdleColor", text: "Unknown",
              textRole: "labelColor" }
        ]
    }

    function test_lamp(data) {
        compare(FR.lampRole(data.lamp), data.role)
        compare(FR.stateText(data.lamp, data.verdict), data.text)
        compare(FR.textRole(data.lamp), data.textRole)
    }

    function test_portName_data() {
        return [
            { tag: "usb adapter", port: "/dev/ttyUSB0", name: "ttyUSB0" },
            { tag: "pseudo-terminal keeps its folder", port: "/dev/pts/7", name: "pts/7" },
            { tag: "a link elsewhere", port: "/tmp/nuv/adapter2", name: "adapter2" },
            { tag: "windows port", port: "COM3", name: "COM3" },
            { tag: "windows device path", port: "\\\\.\\COM12", name: "COM12" },
            { tag: "nothing", port: undefined, name: "" }
        ]
    }

    function test_portName(data) {
        compare(FR.portName(data.port), data.name)
    }

    function test_noteHeight_data() {
        return [
            { tag: "no rows: the box as ever", rows: 0, height: 164 },
            { tag: "three rows take their room", rows: 3 * 18 + 2 * 2 + 3, height: 164 - 61 },
            { tag: "many rows leave a line or two", rows: 16 * 20, height: 72 }
        ]
    }

    function test_noteHeight(data) {
        compare(FR.noteHeight(164, data.rows), data.height)
    }

    Component {
        id: viewComponent
        FixtureRowsView {
            width: 600
        }
    }

    function rowTexts(view, i) {
        var row = findChild(view, "fixtureRow" + i)
        verify(row, "row " + i)
        return [findChild(row, "fixturePort").text, findChild(row, "fixtureBarcode").text,
                findChild(row, "fixtureVerdict").text]
    }

    function test_portButtonAction_data() {
        var three = { count: 3, fixtures: [{ port: "/dev/ttyUSB0" }, { port: "/dev/ttyUSB1" },
                                           { port: "/dev/ttyUSB2" }] }
        return [
            { tag: "one controller, automatic", gang: null, manual: false, action: "choose" },
            { tag: "one controller, manual", gang: null, manual: true, action: "release" },
            { tag: "a gang of one is one controller", gang: { count: 1, fixtures: [] },
              manual: true, action: "release" },
            { tag: "several fixtures keep their ports", gang: three, manual: true,
              action: "keep", message: "Port not changed: each fixture keeps the port it was "
                                       + "started on (ttyUSB0, ttyUSB1, ttyUSB2)" }
        ]
    }

    function test_withoutFixtures_data() {
        var two = { count: 2, fixtures: [{ port: "/dev/ttyUSB0" }, { port: "/dev/ttyUSB1" }] }
        var ports = ["/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"]
        return [
            { tag: "one controller: all offered", gang: null, ports: ports, out: ports },
            { tag: "the fixtures' ports are never the printer's", gang: two, ports: ports,
              out: ["/dev/ttyUSB2"] },
            { tag: "nothing left", gang: two, ports: ["/dev/ttyUSB1"], out: [] }
        ]
    }

    function test_withoutFixtures(data) {
        compare(FR.withoutFixtures(data.ports, data.gang), data.out)
    }

    function test_portButtonAction(data) {
        var p = FR.portButtonAction(data.gang, data.manual)
        compare(p.action, data.action)
        compare(p.message, data.message === undefined ? "" : data.message)
    }

    // one row a fixture, in order, each following its fixture's changes
    function test_view() {
        var view = createTemporaryObject(viewComponent, this, {
            rows: [{ port: "/dev/pts/3", lamp: "pass", barcode: "VQWB82405000410", verdict: "Pass",
                     present: true },
                   { port: "/dev/pts/4", lamp: "programming", barcode: "VQWB82405000411",
                     verdict: "", present: true },
                   { port: "/dev/pts/5", lamp: "absent", barcode: "", verdict: "",
                     present: false }]
        })
        verify(view)
        compare(rowTexts(view, 0), ["pts/3", "VQWB82405000410", "Pass"])
        compare(rowTexts(view, 1), ["pts/4", "VQWB82405000411", "Programming"])
        compare(rowTexts(view, 2), ["pts/5", "", "Adapter gone"])
        var lamp = findChild(findChild(view, "fixtureRow2"), "fixtureLamp")
        verify(Qt.colorEqual(lamp.color, "#d0202a"), String(lamp.color))
        view.rows = [{ port: "/dev/pts/3", lamp: "fail", barcode: "B", verdict: "Fail",
                       present: true }]
        compare(rowTexts(view, 0), ["pts/3", "B", "Fail"])
        compare(findChild(view, "fixtureRow1"), null)
        verify(view.implicitHeight > 0)
    }

    // the row the sidebar shows is marked, and a click on a row asks for it
    function test_rowChosen() {
        // shown in the test's window, where a click lands
        var view = createTemporaryObject(viewComponent, Window.contentItem, {
            rows: [{ port: "/dev/pts/3", lamp: "pass" }, { port: "/dev/pts/4", lamp: "empty" }]
        })
        var chosen = []
        view.fixtureChosen.connect(function (i) { chosen.push(i) })
        verify(findChild(findChild(view, "fixtureRow0"), "fixtureShown").visible)
        verify(!findChild(findChild(view, "fixtureRow1"), "fixtureShown").visible)
        mouseClick(findChild(view, "fixtureRow1"))
        compare(chosen, [1])
        view.shownIndex = 1
        verify(!findChild(findChild(view, "fixtureRow0"), "fixtureShown").visible)
        verify(findChild(findChild(view, "fixtureRow1"), "fixtureShown").visible)
    }
}
