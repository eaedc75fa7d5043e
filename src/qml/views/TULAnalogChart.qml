import QtQuick 2.9
import QtCharts 2.2
import "../style"
import "../js/trimlogic.js" as TL

// The 0-10 V transfer curve with its on and off markers.
ChartView {
    id: chart
    // how often the curve was redrawn; an unchanged curve is not
    property int drawCount: 0
    property string drawnKey: ""
    property real yMax: 110
    property int yTicks: 12
    property bool cvAware: false

    antialiasing: true
    legend.visible: false
    backgroundColor: "white"
    margins.top: 6
    margins.bottom: 6
    margins.left: 6
    margins.right: 6

    // Draws `points` with markers at `on` and `off` (none when off is 0),
    // unless the same values were drawn last.
    function draw(points, on, off) {
        var key = JSON.stringify([points, on, off, yMax, yTicks])
        if (key === drawnKey)
            return false
        drawnKey = key
        fill(curve, points)
        var h = yMax * 0.02
        if (off !== 0) {
            fill(onMarker, marker(on, h))
            fill(offMarker, marker(off, h))
        } else {
            onMarker.clear()
            offMarker.clear()
        }
        drawCount++
        return true
    }

    function marker(x, h) {
        return [{ x: x, y: yMax }, { x: x, y: 0 }, { x: x - 0.12, y: h }, { x: x + 0.12, y: h },
                { x: x, y: 0 }]
    }

    function fill(series, points) {
        series.clear()
        for (var i = 0; i < points.length; ++i)
            series.append(points[i].x, points[i].y)
    }

    ValueAxis {
        id: axisX
        min: 0
        max: 10
        tickCount: 11
        labelFormat: "%.0f"
        titleText: "Dimmer input Voltage ( V )"
        titleFont.bold: true
        titleFont.pixelSize: 12
        labelsFont.pixelSize: 11
    }
    ValueAxis {
        id: axisY
        min: 0
        max: chart.yMax
        tickCount: chart.yTicks
        labelFormat: "%.0f"
        titleText: chart.cvAware ? "Output Voltage (V)" : "Percentage output ( % )"
        titleFont.bold: true
        titleFont.pixelSize: 12
        labelsFont.pixelSize: 11
    }
    LineSeries {
        id: curve
        objectName: "analogCurve"
        axisX: axisX
        axisY: axisY
        color: Theme.themeColor
        width: 3
    }
    LineSeries {
        id: onMarker
        objectName: "onMarker"
        axisX: axisX
        axisY: axisY
        color: TL.colors.on
        width: 2
    }
    LineSeries {
        id: offMarker
        objectName: "offMarker"
        axisX: axisX
        axisY: axisY
        color: TL.colors.offMarker
        width: 2
    }
}
