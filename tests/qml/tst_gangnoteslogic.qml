import QtQuick 2.9
import QtTest 1.2
import "../../src/qml/js/gangnotes.js" as GN

// The notification box over several fixtures, by tables: each row a series of
// events [fixture, scope, kind, text, colour, stands] and what the box shows
// after them. Whether a notice stands is the controller's word, by its kind.
TestCase {
    name: "GangNotesLogic"

    readonly property string failed: "Programming Error, read check failed!! \nPlease remove driver"
    readonly property string passed: "Programming Complete. \nPlease remove driver"
    readonly property string next: "Please connect the next driver in lot to be Programmed..."

    function test_box_data() {
        return [
            { tag: "nothing yet", events: [], box: null },
            { tag: "a success named after its fixture",
              events: [[0, "fixture", 0, passed, "green", false]],
              box: { color: "green", text: "Fixture 1: " + passed, caution: false } },
            { tag: "a failure at fixture 2 stands while fixture 1 passes",
              events: [[1, "fixture", 20, failed, "red", true],
                       [0, "fixture", 0, passed, "green", false]],
              box: { color: "red", text: "Fixture 2: " + failed, caution: true } },
            { tag: "a prompt elsewhere covers no failure either",
              events: [[1, "fixture", 20, failed, "red", true],
                       [2, "fixture", 20, next, "orange", false]],
              box: { color: "red", text: "Fixture 2: " + failed, caution: true } },
            { tag: "several failures all shown, in fixture order",
              events: [[2, "fixture", 20, failed, "red", true],
                       [0, "fixture", 0, passed, "green", false],
                       [1, "fixture", 20, "Warning, duplicate", "yellow", true]],
              box: { color: "red",
                     text: "Fixture 2: Warning, duplicate\nFixture 3: " + failed,
                     caution: true } },
            { tag: "warnings only: a yellow box",
              events: [[1, "fixture", 20, "Warning, duplicate", "yellow", true]],
              box: { color: "yellow", text: "Fixture 2: Warning, duplicate", caution: true } },
            { tag: "the next event at its own fixture ends the failure",
              events: [[1, "fixture", 20, failed, "red", true],
                       [0, "fixture", 0, passed, "green", false],
                       [1, "fixture", 20, next, "orange", false]],
              box: { color: "orange", text: "Fixture 2: " + next, caution: true } },
            { tag: "standing is the notice's kind, not its colour",
              events: [[1, "fixture", 20, "Label NOT printed: paper out", "orange", true],
                       [0, "fixture", 20, "Attention", "red", false]],
              box: { color: "yellow", text: "Fixture 2: Label NOT printed: paper out",
                     caution: true } },
            { tag: "the newest event shows when nothing stands",
              events: [[1, "fixture", 20, next, "orange", false],
                       [0, "fixture", 0, passed, "green", false]],
              box: { color: "green", text: "Fixture 1: " + passed, caution: false } },
            { tag: "the pause question is the lot's",
              events: [[1, "fixture", 20, failed, "red", true],
                       [0, "lot", 20, "Abort?", "orange", false]],
              box: { color: "orange", text: "Abort?", caution: true } },
            { tag: "the question stays over the other fixtures' events",
              events: [[0, "lot", 20, "Abort?", "orange", false],
                       [1, "fixture", 0, passed, "green", false]],
              box: { color: "orange", text: "Abort?", caution: true } },
            { tag: "the lot's end gives way to any fixture's next event",
              events: [[0, "lotEnd", 20, "Aborted", "transparent", false],
                       [1, "fixture", 0, "Driver read", "green", false]],
              box: { color: "green", text: "Fixture 2: Driver read", caution: false } },
            { tag: "the failure stands again once the question is answered",
              events: [[1, "fixture", 20, failed, "red", true],
                       [0, "lot", 20, "Abort?", "orange", false],
                       [0, "fixture", 0, passed, "green", false]],
              box: { color: "red", text: "Fixture 2: " + failed, caution: true } },
            { tag: "the lot's end is the lot's",
              events: [[1, "fixture", 20, failed, "red", true],
                       [2, "lotEnd", 0, "Lot completed with failures", "red", true]],
              box: { color: "red", text: "Lot completed with failures", caution: false } },
            { tag: "after the lot's end its failures are over",
              events: [[1, "fixture", 20, failed, "red", true],
                       [2, "lotEnd", 0, "Complete", "red", true],
                       [0, "fixture", 0, "Driver read", "green", false]],
              box: { color: "green", text: "Fixture 1: Driver read", caution: false } }
        ]
    }

    function test_box(data) {
        var s = GN.empty()
        for (var i = 0; i < data.events.length; ++i) {
            var e = data.events[i]
            s = GN.add(s, e[0], e[1], e[2], e[3], e[4], e[5])
        }
        compare(GN.box(s), data.box)
    }

    // an event makes a new state: the one a view holds is never changed under it
    function test_addLeavesTheOldState() {
        var s = GN.add(GN.empty(), 1, "fixture", 20, failed, "red", true)
        var t = GN.add(s, 1, "fixture", 0, passed, "green", false)
        compare(GN.box(s).text, "Fixture 2: " + failed)
        compare(GN.box(t).text, "Fixture 2: " + passed)
    }
}
