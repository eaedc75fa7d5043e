import QtQuick 2.9
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import DataSource 1.0
import "../components"
import "../style"
import "editor"
import "../js/trimlogic.js" as TL

// The design-mode editor of the connected driver's program: range, current or
// voltage, NTC derating and the dimming curve, each with a live chart. The
// opener sets `driver` and `program` (trimlogic.js), calls init() and shows
// it; "Program" emits the program as edited, "  Cancel  " cancelled().
Window {
    id: dialog
    objectName: "trimDialog"

    property var driver: TL.unknownDriver()
    // the program as read; the editor changes only its own copies
    property var program: TL.emptyProgram()

    signal programmed(var edited)
    signal cancelled()

    // 2 high, 1 low
    property int range: 0
    // the curves as edited: 0-10 V with its curve index, TRIAC with its dimmer
    property var editedAnalog: TL.curveSet(program.analog, { curveIndex: 0 })
    property var editedTriac: TL.curveSet(program.triac, { dimmer: program.triac.dimmer })
    property bool triacChangedByHand: false
    property int dimmerType: TL.analogDimmer
    property int curveIndex: 0
    property bool curveEditable: false
    property bool logCurveEdit: false
    property bool leadingEdge: true
    property bool dimToOff: false
    property bool loading: false
    property string chartMode: "analog" // "analog", "triac" or "ntc"
    property var presets: TL.basePresets()
    property var logTableState: TL.logTable(false)
    property real logMinThreshold: 0
    property bool currentOk: true
    property string currentMessage: ""
    // refresh ticks so far: a tick redraws only what changed
    property int tickCount: 0

    readonly property bool isMV1: driver.family === "MV1"
    readonly property var groups: TL.groupsFor(driver.family, driver.cvAware)
    readonly property var rangeTexts: TL.rangeButtonTexts(driver.highMaxVolts,
                                                          driver.highMaxCurrent,
                                                          driver.lowMaxVolts,
                                                          driver.lowMaxCurrent)
    readonly property string rangeCaption: TL.rangeCaption(driver.family, driver.cvAware,
                                                           driver.highMaxVolts,
                                                           driver.lowMaxCurrent,
                                                           driver.wideCurrentRange,
                                                           range > 1 ? rangeTexts.high
                                                                     : rangeTexts.low)
    readonly property int currentMax: range > 1 ? driver.highMaxCurrent : driver.lowMaxCurrent
    readonly property bool minOutEditable: curveEditable
                                           || (dimmerType === TL.analogDimmer && logCurveEdit)
    readonly property bool dimmerShown: driver.showDimmer && !isMV1
    readonly property bool analogShown: chartMode === "analog" && !driver.hideDimmer && !isMV1
    readonly property bool triacShown: chartMode === "triac" && !driver.hideDimmer && !isMV1
    readonly property bool ntcShown: isMV1 && ntcGroup.mode !== 0
    readonly property bool anyChart: analogShown || triacShown || ntcShown

    title: "Program Driver"
    height: 540
    width: anyChart ? 1024 : 480
    color: Theme.panelColor
    modality: Qt.ApplicationModal
    flags: Qt.Dialog

    DataSource {
        id: dataSource
    }

    Timer {
        id: ticker
        interval: 500
        repeat: true
        onTriggered: dialog.tick()
    }

    function spinValues() {
        return dimmerGroup.values()
    }

    function loadValues(v) {
        var was = loading
        loading = true
        dimmerGroup.load(v)
        dimToOff = v.off !== 0
        loading = was
    }

    function outputOptions() {
        return { cvAware: driver.cvAware, loMaxVolt: voltageGroup.minimumDimmed,
                 oprVolt: voltageGroup.operating }
    }

    function init() {
        loading = true
        dimmerType = TL.analogDimmer
        chartMode = "analog"
        var loaded = program.analog
        editedTriac = TL.curveSet(program.triac, { dimmer: program.triac.dimmer })
        presets = TL.presetsFor(loaded)
        logTableState = TL.logTable(driver.isolated)

        voltageGroup.operating = program.voltage.operating
        voltageGroup.minimumDimmed = program.voltage.minimumDimmed

        var c = TL.curveIndexForFunction(loaded)
        curveIndex = c.index
        curveEditable = c.userEditable
        logCurveEdit = c.logEdit
        editedAnalog = TL.curveSet(loaded, { curveIndex: curveIndex })
        dimmerGroup.showList(TL.curveList(driver.shortCurveList),
                             TL.listPosition(curveIndex, driver.shortCurveList))
        loadValues(TL.rowValues(presets[curveIndex], driver.isolated))

        range = program.range
        currentGroup.current = program.current
        ntcGroup.mode = Math.max(0, Math.min(2, program.ntc.mode))
        ntcGroup.recovery = program.ntc.recovery
        ntcGroup.topTrigger = program.ntc.top
        ntcGroup.bottomTrigger = program.ntc.bottom
        ntcGroup.minimum = program.ntc.minimum

        triacChangedByHand = false
        loading = false
        if (isMV1)
            drawNtc()
        else
            drawAnalog()
        checkCurrent()
        ticker.start()
    }

    function drawAnalog() {
        var v = spinValues()
        if (curveIndex === TL.logIndex) {
            var l = TL.logCurve(logTableState, v.outMin, dimToOff ? v.off : 0, outputOptions())
            logTableState = l.table
            logMinThreshold = l.minThreshold
            charts.drawAnalog(l.points, v.on, dimToOff ? v.off : 0)
        } else {
            charts.drawAnalog(TL.analogCurve(v, outputOptions()), v.on, v.off)
        }
    }

    function drawTriac() {
        charts.drawTriac(spinValues(), leadingEdge)
    }

    function drawNtc() {
        charts.drawNtc(ntcGroup.recovery, ntcGroup.topTrigger, ntcGroup.bottomTrigger,
                       ntcGroup.minimum)
    }

    function checkCurrent() {
        var c = TL.currentCheck(currentGroup.current, currentMax, driver.wideCurrentRange)
        currentOk = c.ok
        if (c.message !== "")
            currentMessage = c.message
    }

    function tick() {
        tickCount++
        if (loading)
            return
        var v = spinValues()
        if (chartMode === "analog") {
            editedAnalog = TL.curveSet(v, { curveIndex: curveIndex })
            if (isMV1)
                chartMode = "ntc"
            drawAnalog()
        } else if (chartMode === "triac") {
            if (TL.triacEditedByHand(v, editedTriac, triacChangedByHand))
                triacChangedByHand = true
            takeTriacSet()
            drawTriac()
        }
        if (chartMode === "ntc")
            drawNtc()
        checkCurrent()
    }

    // A curve chosen in the 0-10 V list.
    function chooseCurve(position) {
        curveIndex = TL.curveIndexForPosition(position, driver.shortCurveList)
        var e = TL.curveEditing(curveIndex)
        curveEditable = e.userEditable
        logCurveEdit = e.logEdit
        loadValues(TL.rowValues(presets[curveIndex], driver.isolated))
        drawAnalog()
    }

    // A dimmer chosen in the TRIAC list.
    function chooseDimmer(position) {
        var c = TL.dimmerChoice(dataSource.jsonstring[position], program.triac)
        editedTriac = TL.curveSet(editedTriac, { dimmer: c.fn })
        curveEditable = c.editable
        if (c.leading !== null)
            leadingEdge = c.leading
        loadValues(c.values)
        logCurveEdit = false
        takeTriacSet()
        triacChangedByHand = false
        drawTriac()
    }

    // The spin boxes as they now stand (rounded to their decimals) become the
    // edited TRIAC set, so loading values is not taken for an edit.
    function takeTriacSet() {
        editedTriac = TL.curveSet(spinValues(), { dimmer: editedTriac.dimmer })
    }

    // Switching between the TRIAC and the 0-10 V curve.
    function switchType(t) {
        if (t === dimmerType)
            return
        loading = true
        dimmerType = t
        if (t === TL.triacDimmer) {
            chartMode = "triac"
            var pos = dataSource.getCmbIndex(TL.triacReturn(editedTriac.dimmer,
                                                            triacChangedByHand))
            dimmerGroup.showList(dataSource.dimmers, pos === 65535 ? -1 : pos)
            var record = dataSource.jsonstring[dimmerGroup.listPosition]
            curveEditable = TL.triacEditableAfterSwitch(record, triacChangedByHand)
            logCurveEdit = false
            var d = TL.dimmerValues(record)
            if (d !== null && !triacChangedByHand)
                leadingEdge = d.leading
            loadValues(editedTriac)
            takeTriacSet()
        } else {
            chartMode = "analog"
            dimmerGroup.showList(TL.curveList(driver.shortCurveList),
                                 TL.listPosition(curveIndex, driver.shortCurveList))
            var e = TL.curveEditing(curveIndex)
            curveEditable = e.userEditable
            logCurveEdit = e.logEdit
            if (curveIndex === TL.programmableIndex || curveIndex === TL.logIndex)
                loadValues(editedAnalog)
            else
                loadValues(TL.rowValues(presets[curveIndex], driver.isolated))
        }
        loading = false
        if (t === TL.triacDimmer)
            drawTriac()
        else
            drawAnalog()
    }

    function switchDimToOff(enabled) {
        if (loading)
            return
        loadValues(TL.dimToOffSwitched(spinValues(), enabled, dimmerType, minOutEditable))
        dimToOff = enabled
    }

    function programDriver() {
        // a current typed since the last tick is checked before anything is handed over
        tick()
        if (!currentOk)
            return
        var edited = TL.editedProgram(program, {
            range: range > 1 ? 2 : 1,
            current: currentGroup.current,
            voltage: { operating: voltageGroup.operating,
                       minimumDimmed: voltageGroup.minimumDimmed },
            ntc: { mode: ntcGroup.mode, recovery: ntcGroup.recovery, top: ntcGroup.topTrigger,
                   bottom: ntcGroup.bottomTrigger, minimum: ntcGroup.minimum },
            analog: editedAnalog,
            triac: editedTriac,
            triacChangedByHand: triacChangedByHand
        }, driver.cvAware, dimmerShown)
        ticker.stop()
        close()
        programmed(edited)
    }

    function cancel() {
        ticker.stop()
        close()
        cancelled()
    }

    // Escape leaves as "  Cancel  " does. Return is "Program" unless it ends
    // a typed value: entering a figure never writes the driver by itself.
    Shortcut {
        sequence: "Escape"
        onActivated: dialog.cancel()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: programButton.enabled && !TL.isTextEntry(dialog.activeFocusItem)
        onActivated: dialog.programDriver()
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 2
        columnSpacing: 8

        ColumnLayout {
            Layout.preferredWidth: 460
            Layout.maximumWidth: 460
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            RangeGroup {
                id: rangeGroup
                visible: dialog.groups.range
                Layout.fillWidth: true
                range: dialog.range
                highText: dialog.rangeTexts.high
                lowText: dialog.rangeTexts.low
                onChosen: {
                    if (!dialog.loading)
                        dialog.range = range
                }
            }

            CurrentGroup {
                id: currentGroup
                visible: dialog.groups.current
                Layout.fillWidth: true
                caption: dialog.rangeCaption
                maximum: dialog.currentMax
                ok: dialog.currentOk
                message: dialog.currentMessage
            }

            VoltageGroup {
                id: voltageGroup
                visible: dialog.groups.voltage
                Layout.fillWidth: true
                caption: dialog.rangeCaption
                highMaxVolts: dialog.driver.highMaxVolts
                loadedOperating: dialog.program.voltage.operating
            }

            NtcGroup {
                id: ntcGroup
                visible: dialog.driver.showNtc && dialog.isMV1
                Layout.fillWidth: true
                onModeChanged: {
                    if (!dialog.loading)
                        dialog.drawNtc()
                }
            }

            DimmerGroup {
                id: dimmerGroup
                visible: dialog.dimmerShown
                Layout.fillWidth: true
                dimmerType: dialog.dimmerType
                isolated: dialog.driver.isolated
                typeChoiceShown: dialog.driver.showTriac
                curveEditable: dialog.curveEditable
                minOutEditable: dialog.minOutEditable
                logMinimumShown: dialog.dimmerType === TL.analogDimmer
                                 && dialog.curveIndex === TL.logIndex
                logMinThreshold: dialog.logMinThreshold
                logCurveEdit: dialog.logCurveEdit
                dimToOff: dialog.dimToOff
                leadingEdge: dialog.leadingEdge
                onCurveChosen: {
                    if (dialog.loading)
                        return
                    if (dialog.dimmerType === TL.triacDimmer)
                        dialog.chooseDimmer(position)
                    else
                        dialog.chooseCurve(position)
                }
                onTypeChosen: dialog.switchType(type)
                onEdgeChosen: dialog.leadingEdge = leading
                onDimToOffChosen: dialog.switchDimToOff(enabled)
            }

            Item {
                Layout.fillHeight: true
            }

            RowLayout {
                spacing: 12
                TULButton {
                    id: programButton
                    objectName: "programButton"
                    text: "Program"
                    enabled: dialog.currentOk
                    Layout.preferredWidth: 110
                    tulButtonColor: Theme.themeColor
                    onActivated: dialog.programDriver()
                }
                TULButton {
                    objectName: "cancelButton"
                    text: "  Cancel  "
                    Layout.preferredWidth: 110
                    tulButtonColor: Theme.themeColor
                    onActivated: dialog.cancel()
                }
            }
        }

        ChartPanel {
            id: charts
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: dialog.anyChart
            analogShown: dialog.analogShown
            triacShown: dialog.triacShown
            ntcShown: dialog.ntcShown
            cvAware: dialog.driver.cvAware
            analogAxis: TL.yAxisFor(dialog.driver.cvAware, dialog.driver.highMaxVolts)
            dimmers: dataSource
        }
    }
}
