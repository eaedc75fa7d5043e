.pragma library

// What the notification box shows on a station with several fixtures: every
// fixture's events, each named after its fixture. A failure stands until the
// next event at its own fixture; an event at another fixture never covers it,
// and standing failures are all shown. The lot's own words (the pause
// question, its end) are the lot's, named after no fixture.

// No event yet.
function empty() {
    return { seq: 0, fixtures: [], lot: null }
}

// A failure or a warning, as the controller tells it by the notice's kind
// (never by its colour or words).
function stands(note) {
    return note !== null && note !== undefined && note.stands === true
}

// The state after one event. `scope`: "fixture", "lot" (the pause question,
// asked at the first fixture: the fixtures' events wait beneath it until that
// fixture says something else) or "lotEnd" (the lot's end: what the fixtures
// said of the lot is over). `kind`: 0 success, 20 caution. `standing`: the
// notice is a failure or a warning.
function add(state, fixture, scope, kind, text, color, standing) {
    var s = { seq: state.seq + 1, fixtures: state.fixtures.slice(), lot: state.lot }
    var note = { text: String(text), color: String(color), kind: kind, seq: s.seq, scope: scope,
                 stands: standing === true }
    if (scope === "lot") {
        s.lot = note
    } else if (scope === "lotEnd") {
        s.lot = note
        s.fixtures = []
    } else {
        if (s.lot !== null && (s.lot.scope !== "lot" || fixture === 0))
            s.lot = null
        while (s.fixtures.length <= fixture)
            s.fixtures.push(null)
        s.fixtures[fixture] = note
    }
    return s
}

function named(fixture, text) {
    return "Fixture " + (fixture + 1) + ": " + text
}

// What the box shows: its colour, its text and whether the text is the
// caution's (red on a clear box) or the success's; null before any event.
function box(state) {
    if (state.lot !== null)
        return { color: state.lot.color, text: state.lot.text, caution: state.lot.kind !== 0 }
    var failures = []
    var red = false
    var newest = -1
    for (var i = 0; i < state.fixtures.length; ++i) {
        var n = state.fixtures[i]
        if (n === null)
            continue
        if (newest < 0 || n.seq > state.fixtures[newest].seq)
            newest = i
        if (stands(n)) {
            failures.push(named(i, n.text))
            red = red || n.color === "red"
        }
    }
    if (failures.length > 0)
        return { color: red ? "red" : "yellow", text: failures.join("\n"), caution: true }
    if (newest < 0)
        return null
    var last = state.fixtures[newest]
    return { color: last.color, text: named(newest, last.text), caution: last.kind !== 0 }
}
