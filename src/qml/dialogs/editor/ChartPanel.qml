import QtQuick 2.9
import "../../views"

// The editor's chart beside its groups: the 0-10 V curve, the TRIAC
// half-cycles or the NTC derating, whichever the editor shows.
Item {
    id: panel

    property bool analogShown: false
    property bool triacShown: false
    property bool ntcShown: false
    property bool cvAware: false
    // the 0-10 V chart's y axis: max and ticks
    property var analogAxis: ({ max: 110, ticks: 12 })
    // the dimmer database
    property var dimmers: null

    function drawAnalog(points, on, off) {
        analogChart.draw(points, on, off)
    }

    function drawTriac(values, leading) {
        triacChart.draw(values, leading)
    }

    function drawNtc(recovery, top, bottom, minimum) {
        ntcChart.draw(recovery, top, bottom, minimum)
    }

    TULAnalogChart {
        id: analogChart
        objectName: "analogChart"
        anchors.fill: parent
        visible: panel.analogShown
        cvAware: panel.cvAware
        yMax: panel.analogAxis.max
        yTicks: panel.analogAxis.ticks
    }
    TULTriacChart {
        id: triacChart
        objectName: "triacChart"
        anchors.fill: parent
        visible: panel.triacShown
        source: panel.dimmers
    }
    TULNtcChart {
        id: ntcChart
        objectName: "ntcChart"
        anchors.fill: parent
        visible: panel.ntcShown
    }
}
