import QtQuick 2.9
import QtCharts 2.2
import "../style"
import "../js/trimlogic.js" as TL

// Which part of each mains half-cycle a phase-cut dimmer passes at full,
// dimmed and minimum output and where the driver is off: the positive half
// above, the negative half (x + 180) below.
ChartView {
    id: chart
    property int drawCount: 0
    property string drawnKey: ""
    // the dialog's curve source: computes the waveform pieces
    property var source: null

    antialiasing: true
    legend.visible: false
    backgroundColor: "white"
    margins.top: 6
    margins.bottom: 6
    margins.left: 6
    margins.right: 6

    // `v` holds maxThr, minThr, off, on in degrees.
    function draw(v, leading) {
        if (source === null)
            return false
        var key = JSON.stringify([v.maxThr, v.minThr, v.off, v.on, leading])
        if (key === drawnKey)
            return false
        drawnKey = key
        var r = TL.triacRegions(v, leading)
        var upper = [maxUp, dimUp, minUp, offUp]
        var lower = [maxLow, dimLow, minLow, offLow]
        var upperNeg = [maxUpN, dimUpN, minUpN, offUpN]
        var lowerNeg = [maxLowN, dimLowN, minLowN, offLowN]
        for (var i = 0; i < 4; ++i) {
            var g = r.regions[i]
            source.generateData(1, g.from, g.to, false, leading)
            source.update(upper[i], 1)
            source.generateData(2, g.from, g.to, false, leading)
            source.update(upperNeg[i], 2)
            // the lower edge runs the same way as the wave above it
            var a = Math.min(g.from, g.to), b = Math.max(g.from, g.to)
            fill(lower[i], [{ x: a, y: 0 }, { x: b, y: 0 }])
            fill(lowerNeg[i], [{ x: a + 180, y: 0 }, { x: b + 180, y: 0 }])
        }
        if (r.onMarker !== null) {
            fill(onLine, [{ x: r.onMarker, y: 0 }, { x: r.onMarker, y: 160 }])
            fill(onLineN, [{ x: r.onMarker + 180, y: 0 }, { x: r.onMarker + 180, y: -160 }])
        } else {
            onLine.clear()
            onLineN.clear()
        }
        // names of the positive half in the band above its peak, of the
        // negative half below its trough; "On" beside each on marker
        var names = []
        for (var n = 0; n < r.labels.length; ++n) {
            var l = r.labels[n]
            names.push({ name: l.name, at: l.at, y: 186, color: l.color })
            names.push({ name: l.name, at: l.at + 180, y: -186, color: l.color })
        }
        if (r.onLabel !== null) {
            names.push({ name: "On", at: r.onLabel.at, y: 150, color: r.onLabel.color,
                         beside: true })
            names.push({ name: "On", at: r.onLabel.at + 180, y: -150, color: r.onLabel.color,
                         beside: true })
        }
        regionNames.model = names
        drawCount++
        return true
    }

    function fill(series, points) {
        series.clear()
        for (var i = 0; i < points.length; ++i)
            series.append(points[i].x, points[i].y)
    }

    ValueAxis {
        id: degrees
        min: 0
        max: 360
        tickCount: 9
        labelFormat: "%.0f"
        titleText: "Phase angle ( ° ), positive and negative half-cycle"
        titleFont.bold: true
        titleFont.pixelSize: 12
        labelsFont.pixelSize: 11
    }
    ValueAxis {
        id: axisY
        min: -200
        max: 200
        tickCount: 9
        labelFormat: "%.0f"
        titleText: "Mains voltage ( V )"
        titleFont.bold: true
        titleFont.pixelSize: 12
        labelsFont.pixelSize: 11
    }

    // the full mains wave behind the regions
    LineSeries {
        id: wave
        axisX: degrees
        axisY: axisY
        color: "#808080"
        width: 1
        Component.onCompleted: {
            for (var x = 0; x <= 360; x += 5)
                append(x, 169.706 * Math.sin(x * Math.PI / 180))
        }
    }

    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.full
        borderColor: TL.colors.full
        upperSeries: LineSeries { id: maxUp }
        lowerSeries: LineSeries { id: maxLow }
    }
    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.dimming
        borderColor: TL.colors.dimming
        upperSeries: LineSeries { id: dimUp }
        lowerSeries: LineSeries { id: dimLow }
    }
    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.minimum
        borderColor: TL.colors.minimum
        upperSeries: LineSeries { id: minUp }
        lowerSeries: LineSeries { id: minLow }
    }
    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.off
        borderColor: TL.colors.off
        upperSeries: LineSeries { id: offUp }
        lowerSeries: LineSeries { id: offLow }
    }
    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.full
        borderColor: TL.colors.full
        upperSeries: LineSeries { id: maxUpN }
        lowerSeries: LineSeries { id: maxLowN }
    }
    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.dimming
        borderColor: TL.colors.dimming
        upperSeries: LineSeries { id: dimUpN }
        lowerSeries: LineSeries { id: dimLowN }
    }
    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.minimum
        borderColor: TL.colors.minimum
        upperSeries: LineSeries { id: minUpN }
        lowerSeries: LineSeries { id: minLowN }
    }
    AreaSeries {
        axisX: degrees
        axisY: axisY
        color: TL.colors.off
        borderColor: TL.colors.off
        upperSeries: LineSeries { id: offUpN }
        lowerSeries: LineSeries { id: offLowN }
    }
    LineSeries {
        id: onLine
        objectName: "triacOnMarker"
        axisX: degrees
        axisY: axisY
        color: TL.colors.on
        width: 3
    }
    LineSeries {
        id: onLineN
        axisX: degrees
        axisY: axisY
        color: TL.colors.on
        width: 3
    }

    Repeater {
        id: regionNames
        objectName: "triacRegionNames"
        model: []
        Text {
            // placed where the chart puts the angle; follows the plot area
            property point spot: {
                chart.plotArea
                return chart.mapToPosition(Qt.point(modelData.at, modelData.y), wave)
            }
            objectName: "triacLabel_" + modelData.name
            // "On" stands beside its marker line
            x: modelData.beside ? spot.x + 4 : spot.x - width / 2
            y: spot.y - height / 2
            text: modelData.name
            color: modelData.color
            font.bold: true
            font.pixelSize: 12
            font.family: Theme.fontFamily
        }
    }
}
