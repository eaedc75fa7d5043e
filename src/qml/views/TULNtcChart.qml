import QtQuick 2.9
import QtCharts 2.2
import "../style"
import "../js/trimlogic.js" as TL

// External NTC throttling and recovery over the NTC resistance.
ChartView {
    id: chart
    property int drawCount: 0
    property string drawnKey: ""

    antialiasing: true
    // a legend of its own: the point labels ride on a series that needs none
    legend.visible: false
    margins.bottom: 34
    backgroundColor: "white"
    margins.top: 6
    margins.left: 6
    margins.right: 6

    function draw(rel, top, bot, min) {
        var key = JSON.stringify([rel, top, bot, min])
        if (key === drawnKey)
            return false
        drawnKey = key
        var s = TL.ntcSeries(rel, top, bot, min)
        axisX.max = s.xMax
        axisX.tickCount = s.xTicks
        fill(throttle, s.throttle)
        fill(recovery, s.recovery)
        // each corner labelled once, also where the lines meet
        var seen = {}
        var corners = []
        var all = s.throttle.concat(s.recovery)
        for (var i = 0; i < all.length; ++i) {
            var k = all[i].x + "," + all[i].y
            if (all[i].x <= s.labelMax && !seen[k]) {
                seen[k] = true
                corners.push(all[i])
            }
        }
        fill(cornerLabels, corners)
        drawCount++
        return true
    }

    function fill(series, points) {
        series.clear()
        for (var i = 0; i < points.length; ++i)
            series.append(points[i].x, points[i].y)
    }

    ValueAxis {
        id: axisX
        min: 0
        max: 1000
        tickCount: 10
        labelFormat: "%.0f"
        titleText: "NTC Resistance (Ω)"
        titleFont.bold: true
        titleFont.pixelSize: 12
        labelsFont.pixelSize: 11
    }
    ValueAxis {
        id: axisY
        min: 0
        max: 110
        tickCount: 12
        labelFormat: "%.0f"
        titleText: "Percentage output ( % )"
        titleFont.bold: true
        titleFont.pixelSize: 12
        labelsFont.pixelSize: 11
    }
    LineSeries {
        id: throttle
        objectName: "ntcThrottle"
        name: "External NTC Throttling"
        axisX: axisX
        axisY: axisY
        color: TL.colors.ntcThrottle
        width: 5
    }
    LineSeries {
        id: recovery
        objectName: "ntcRecovery"
        name: "External NTC Recovery"
        axisX: axisX
        axisY: axisY
        color: TL.colors.ntcRecovery
        width: 5
        style: Qt.DashLine
    }
    ScatterSeries {
        id: cornerLabels
        objectName: "ntcPointLabels"
        axisX: axisX
        axisY: axisY
        color: "transparent"
        borderColor: "transparent"
        // an invisible marker lifts each label clear of the lines
        markerSize: 16
        pointLabelsVisible: true
        pointLabelsFormat: "(@xPoint, @yPoint)"
        pointLabelsClipping: false
        pointLabelsFont.pixelSize: 11
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 16
        Repeater {
            model: [{ name: throttle.name, color: throttle.color },
                    { name: recovery.name, color: recovery.color }]
            Row {
                spacing: 4
                Rectangle {
                    width: 18
                    height: 5
                    color: modelData.color
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: modelData.name
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
        }
    }
}
