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
    legend.visible: true
    legend.alignment: Qt.AlignBottom
    backgroundColor: "white"
    margins.top: 6
    margins.bottom: 6
    margins.left: 6
    margins.right: 6

    function draw(rel, top, bot, min) {
        var key = JSON.stringify([rel, top, bot, min])
        if (key === drawnKey)
            return false
        drawnKey = key
        var s = TL.ntcSeries(rel, top, bot, min)
        axisX.max = s.xMax
        fill(throttle, s.throttle)
        fill(recovery, s.recovery)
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
        pointLabelsVisible: true
        pointLabelsFormat: "(@xPoint, @yPoint)"
        pointLabelsClipping: true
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
        pointLabelsVisible: true
        pointLabelsFormat: "(@xPoint, @yPoint)"
        pointLabelsClipping: true
    }
}
