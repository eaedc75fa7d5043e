import QtQuick 2.9
import QtQuick.Window 2.2
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import DataSource 1.0
import "../components"
import "../views"
import "../style"
import "../js/trimlogic.js" as TL

// The design-mode editor of the connected driver's program: range, current or
// voltage, NTC derating and the dimming curve, each with a live chart. The
// opener fills the inputs, calls init() and shows it; after "Program" it
// reads the results back (returnValue 2).
Window {
    id: dialog
    objectName: "trimDialog"

    // inputs from the opener
    property color trimDialogColor: Theme.themeColor
    property bool wideCurrentRange: false
    property bool isolatedDriverGraph: false
    property string morvaType: "MV5"
    property bool cvAware: false
    property bool hideDimmer: false
    property bool badRevAorB: false
    property bool ntcVisible: false
    property bool dimmerVisible: true
    property bool triacVisible: false
    property int hiLow: 1
    property int hiMax: 0
    property int loMax: 0
    property real hiMaxVolt: 0
    property real loMaxVolt: 0
    property real oprVolt: 0
    property int currMax: 0
    property int oprcurr: 0
    property string highText: ""
    property string lowText: ""
    property real tFunct: 0
    property real tspMin: 0
    property real tspMax: 0
    property real tshoff: 0
    property real tshon: 0
    property real toutMin: 0
    property real aFunct: 0
    property real aoutMin: 0
    property real aspMin: 0
    property real aspMax: 0
    property real ashoff: 0
    property real ashon: 0
    property int ntcMin: 0
    property int ntcRel: 0
    property int ntcBot: 0
    property int ntcTop: 0
    property int ntcFnVal: 0
    property int ntcFunc: 0

    // edited sets; eaFunct holds the curve index
    property real eaFunct: 0
    property real easpMax: 0
    property real easpMin: 0
    property real eashoff: 0
    property real eashon: 0
    property real eaoutMin: 0
    property real etFunct: 0
    property real etspMax: 0
    property real etspMin: 0
    property real etshoff: 0
    property real etshon: 0
    property real etoutMin: 0

    property bool loading: false
    property bool userEditable: false
    property bool logEdit: false
    property bool tDirty: false
    property bool notNewtVal: false
    property bool notNewaVal: false
    property bool mchange: false
    property int ttype: 0
    property bool leadingEdge: true
    property bool dimToOff: false
    property int curveIndex: 0
    property string chartMode: "analog" // "analog", "triac" or "ntc"
    property var presets: TL.basePresets()
    property var logTableState: TL.logTable(false)
    property real logMinThreshold: 0
    property string rangeCaption: ""
    property bool currentOk: true
    property string currentMessage: ""
    property var returnValue: undefined
    // refresh ticks so far: a tick redraws only what changed
    property int tickCount: 0

    readonly property bool isMV1: morvaType === "MV1"
    readonly property var groups: TL.groupsFor(morvaType, cvAware)
    readonly property var vt: TL.valueType(ttype, isolatedDriverGraph)
    readonly property bool curveEditable: userEditable
    readonly property bool minOutEditable: userEditable || (ttype === 0 && logEdit)
    readonly property bool analogShown: chartMode === "analog" && !hideDimmer && !isMV1
    readonly property bool triacShown: chartMode === "triac" && !hideDimmer && !isMV1
    readonly property bool ntcShown: isMV1 && ntcCombo.currentIndex !== 0
    readonly property bool anyChart: analogShown || triacShown || ntcShown
    property alias analogChart: analogChart
    property alias triacChart: triacChart
    property alias ntcChart: ntcChart
    property alias ticker: ticker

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

    // a click checks a radio button itself, so these follow by hand
    onDimToOffChanged: {
        dimOnRadio.checked = dimToOff
        dimOffRadio.checked = !dimToOff
    }
    onLeadingEdgeChanged: {
        leadingRadio.checked = leadingEdge
        trailingRadio.checked = !leadingEdge
    }

    function spinValues() {
        return { maxThr: maxThrSpin.value, minThr: minThrSpin.value, outMin: outMinSpin.value,
                 off: offSpin.value, on: onSpin.value }
    }

    // Spin boxes bound to each other are filled so that no bound clips a value.
    function loadValues(v) {
        var was = loading
        loading = true
        minThrSpin.value = 0
        maxThrSpin.value = v.maxThr
        minThrSpin.value = v.minThr
        outMinSpin.value = v.outMin
        offSpin.value = v.off
        onSpin.value = v.on
        dimToOff = v.off !== 0
        loading = was
    }

    function analogLoaded() {
        return { aFunct: aFunct, aoutMin: aoutMin, aspMin: aspMin, aspMax: aspMax,
                 ashoff: ashoff, ashon: ashon }
    }

    function outputOptions() {
        return { cvAware: cvAware, loMaxVolt: minDimSpin.value, oprVolt: oprVoltSpin.value }
    }

    function init() {
        loading = true
        analogRadio.checked = true
        ttype = 0
        chartMode = "analog"
        eaFunct = aFunct
        easpMax = aspMax
        easpMin = aspMin
        eashoff = ashoff
        eashon = ashon
        eaoutMin = aoutMin
        etFunct = tFunct
        etspMax = tspMax
        etspMin = tspMin
        etshoff = tshoff
        etshon = tshon
        etoutMin = toutMin
        presets = TL.presetsFor(analogLoaded())
        logTableState = TL.logTable(isolatedDriverGraph)

        oprVoltSpin.value = oprVolt
        minDimSpin.value = loMaxVolt
        var y = TL.yAxisFor(cvAware, hiMaxVolt)
        analogChart.yMax = y.max
        analogChart.yTicks = y.ticks

        var c = TL.curveIndexForFunction(analogLoaded())
        curveIndex = c.index
        userEditable = c.userEditable
        logEdit = c.logEdit
        eaFunct = curveIndex
        mchange = true
        curveCombo.model = TL.curveList(badRevAorB)
        curveCombo.currentIndex = TL.listPosition(curveIndex, badRevAorB)
        mchange = false
        loadValues(TL.rowValues(presets[curveIndex], isolatedDriverGraph))

        highRadio.checked = hiLow > 1
        lowRadio.checked = hiLow === 1
        rangeCaption = TL.rangeCaption(morvaType, cvAware, hiMaxVolt, loMax, wideCurrentRange,
                                       hiLow > 1 ? highText : lowText)
        currentSpin.value = oprcurr
        ntcCombo.currentIndex = Math.max(0, Math.min(2, ntcFnVal))
        ntcRelSpin.value = ntcRel
        ntcTopSpin.value = ntcTop
        ntcBotSpin.value = ntcBot
        ntcMinSpin.value = ntcMin

        tDirty = false
        notNewtVal = false
        notNewaVal = false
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
            analogChart.draw(l.points, v.on, dimToOff ? v.off : 0)
        } else {
            analogChart.draw(TL.analogCurve(v, outputOptions()), v.on, v.off)
        }
    }

    function drawTriac() {
        triacChart.draw(spinValues(), leadingEdge)
    }

    function drawNtc() {
        ntcChart.draw(ntcRelSpin.value, ntcTopSpin.value, ntcBotSpin.value, ntcMinSpin.value)
    }

    function checkCurrent() {
        var c = TL.currentCheck(currentSpin.value, currMax, wideCurrentRange)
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
            easpMax = v.maxThr
            easpMin = v.minThr
            eaoutMin = v.outMin
            eashoff = v.off
            eashon = v.on
            if (isMV1)
                chartMode = "ntc"
            eaFunct = curveIndex
            drawAnalog()
        } else if (chartMode === "triac") {
            var edited = { spMax: etspMax, spMin: etspMin, shoff: etshoff, shon: etshon,
                           outMin: etoutMin }
            if (TL.triacEditedByHand(v, edited, tDirty, notNewtVal))
                tDirty = true
            notNewtVal = false
            etspMax = v.maxThr
            etspMin = v.minThr
            etoutMin = v.outMin
            etshoff = v.off
            etshon = v.on
            drawTriac()
        }
        if (chartMode === "ntc")
            drawNtc()
        checkCurrent()
    }

    // A curve chosen in the 0-10 V list.
    function chooseCurve(position) {
        curveIndex = TL.curveIndexForPosition(position, badRevAorB)
        var e = TL.curveEditing(curveIndex)
        userEditable = e.userEditable
        logEdit = e.logEdit
        loadValues(TL.rowValues(presets[curveIndex], isolatedDriverGraph))
        drawAnalog()
    }

    // A dimmer chosen in the TRIAC list.
    function chooseDimmer(position) {
        var c = TL.dimmerChoice(dataSource.jsonstring[position],
                                { maxThr: tspMax, minThr: tspMin, outMin: toutMin, off: tshoff,
                                  on: tshon })
        etFunct = c.fn
        userEditable = c.editable
        if (c.leading !== null)
            leadingEdge = c.leading
        loadValues(c.values)
        logEdit = false
        takeTriacSet()
        tDirty = false
        drawTriac()
    }

    // The spin boxes as they now stand (rounded to their decimals) become the
    // edited TRIAC set, so loading values is not taken for an edit.
    function takeTriacSet() {
        var v = spinValues()
        etspMax = v.maxThr
        etspMin = v.minThr
        etoutMin = v.outMin
        etshoff = v.off
        etshon = v.on
    }

    // Switching between the TRIAC and the 0-10 V curve.
    function switchType(t) {
        if (t === ttype)
            return
        loading = true
        ttype = t
        mchange = true
        if (t === 1) {
            chartMode = "triac"
            curveCombo.model = dataSource.dimmers
            var pos = dataSource.getCmbIndex(TL.triacReturn(etFunct, tDirty))
            curveCombo.currentIndex = pos === 65535 ? -1 : pos
            var record = dataSource.jsonstring[curveCombo.currentIndex]
            userEditable = TL.triacEditableAfterSwitch(record, tDirty)
            logEdit = false
            var d = TL.dimmerValues(record)
            if (d !== null && !tDirty)
                leadingEdge = d.leading
            loadValues({ maxThr: etspMax, minThr: etspMin, outMin: etoutMin, off: etshoff,
                         on: etshon })
            takeTriacSet()
        } else {
            chartMode = "analog"
            curveCombo.model = TL.curveList(badRevAorB)
            curveCombo.currentIndex = TL.listPosition(curveIndex, badRevAorB)
            var e = TL.curveEditing(curveIndex)
            userEditable = e.userEditable
            logEdit = e.logEdit
            if (curveIndex === TL.programmableIndex || curveIndex === TL.logIndex)
                loadValues({ maxThr: easpMax, minThr: easpMin, outMin: eaoutMin, off: eashoff,
                             on: eashon })
            else
                loadValues(TL.rowValues(presets[curveIndex], isolatedDriverGraph))
        }
        mchange = false
        loading = false
        if (t === 1)
            drawTriac()
        else
            drawAnalog()
    }

    function switchDimToOff(enabled) {
        if (loading)
            return
        loadValues(TL.dimToOffSwitched(spinValues(), enabled, ttype, minOutEditable))
        dimToOff = enabled
    }

    function program() {
        // a current typed since the last tick is checked before anything is handed over
        tick()
        if (!currentOk)
            return
        returnValue = 2
        ntcFunc = ntcCombo.currentIndex
        ntcRel = ntcRelSpin.value
        ntcTop = ntcTopSpin.value
        ntcBot = ntcBotSpin.value
        ntcMin = ntcMinSpin.value
        oprcurr = currentSpin.value
        if (cvAware) {
            oprVolt = oprVoltSpin.value
            loMaxVolt = minDimSpin.value
        }
        hiLow = highRadio.checked ? 2 : 1
        var a = TL.analogToProgram(analogLoaded(),
                                   { curveIndex: eaFunct, spMax: easpMax, spMin: easpMin,
                                     off: eashoff, on: eashon, outMin: eaoutMin },
                                   dimmerVisible && !isMV1)
        aFunct = a.aFunct
        aspMax = a.aspMax
        aspMin = a.aspMin
        ashoff = a.ashoff
        ashon = a.ashon
        aoutMin = a.aoutMin
        tFunct = TL.triacFunctionToSend(etFunct, tDirty)
        tspMax = etspMax
        tspMin = etspMin
        tshoff = etshoff
        tshon = etshon
        toutMin = etoutMin
        ticker.stop()
        close()
    }

    // What "Program" hands to the controller.
    function results() {
        return { oprcurr: oprcurr, hiLow: hiLow, hiMax: hiMax, loMax: loMax, cvAware: cvAware,
                 oprVolt: oprVolt, loMaxVolt: loMaxVolt, ntcFunc: ntcFunc, ntcRel: ntcRel,
                 ntcTop: ntcTop, ntcBot: ntcBot, ntcMin: ntcMin, aFunct: aFunct,
                 aoutMin: aoutMin, aspMax: aspMax, aspMin: aspMin, ashoff: ashoff, ashon: ashon,
                 tFunct: tFunct, toutMin: toutMin, tspMax: tspMax, tspMin: tspMin,
                 tshoff: tshoff, tshon: tshon }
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

            GroupBox {
                title: "RANGE"
                visible: dialog.groups.range
                Layout.fillWidth: true
                font.bold: true
                padding: 4
                ColumnLayout {
                    C1.ExclusiveGroup {
                        id: rangeGroup
                    }
                    TULRadioButton {
                        id: highRadio
                        objectName: "highRange"
                        text: dialog.highText
                        exclusiveGroup: rangeGroup
                        onCheckedChanged: {
                            if (!checked || dialog.loading)
                                return
                            dialog.hiLow = 2
                            dialog.currMax = dialog.hiMax
                            dialog.rangeCaption = text
                        }
                    }
                    TULRadioButton {
                        id: lowRadio
                        objectName: "lowRange"
                        text: dialog.lowText
                        exclusiveGroup: rangeGroup
                        onCheckedChanged: {
                            if (!checked || dialog.loading)
                                return
                            dialog.hiLow = 1
                            dialog.currMax = dialog.loMax
                            dialog.rangeCaption = text
                        }
                    }
                }
            }

            GroupBox {
                title: "PROGRAM CURRENT"
                visible: dialog.groups.current
                Layout.fillWidth: true
                font.bold: true
                padding: 4
                GridLayout {
                    columns: 2
                    rowSpacing: 4
                    TULLabel {
                        text: "Range:"
                    }
                    TULMainText {
                        objectName: "rangeCaption"
                        text: dialog.rangeCaption
                        color: Theme.themeColor
                    }
                    TULLabel {
                        text: "Operating Current (mA):  "
                    }
                    TULSpinBox {
                        id: currentSpin
                        objectName: "currentSpin"
                        minimumValue: 0
                        maximumValue: dialog.currMax
                        stepSize: 1
                        decimals: 0
                        tulSpinBoxColor: Theme.themeColor
                    }
                    TULMainText {
                        objectName: "currentMessage"
                        Layout.columnSpan: 2
                        text: dialog.currentMessage
                        color: dialog.currentOk ? "transparent" : TL.colors.message
                    }
                }
            }

            GroupBox {
                title: "PROGRAM VOLTAGE"
                visible: dialog.groups.voltage
                Layout.fillWidth: true
                font.bold: true
                padding: 4
                GridLayout {
                    columns: 2
                    rowSpacing: 4
                    TULLabel {
                        text: "Range:"
                    }
                    TULMainText {
                        objectName: "voltageCaption"
                        text: dialog.rangeCaption
                        color: Theme.themeColor
                    }
                    TULLabel {
                        text: "Operating Voltage (V):"
                    }
                    TULSpinBox {
                        id: oprVoltSpin
                        objectName: "oprVoltSpin"
                        minimumValue: TL.cvMinimumVolt(dialog.hiMaxVolt)
                        maximumValue: dialog.hiMaxVolt
                        decimals: 1
                        stepSize: 0.1
                        tulSpinBoxColor: Theme.themeColor
                    }
                    TULLabel {
                        text: "Minimum Dimmed Voltage (V):  "
                    }
                    TULSpinBox {
                        id: minDimSpin
                        objectName: "minDimSpin"
                        minimumValue: TL.cvMinimumVolt(dialog.hiMaxVolt)
                        maximumValue: dialog.oprVolt
                        decimals: 1
                        stepSize: 0.1
                        tulSpinBoxColor: Theme.themeColor
                    }
                }
            }

            GroupBox {
                title: "NTC FUNCTIONALITY SETTINGS"
                visible: dialog.ntcVisible && dialog.isMV1
                Layout.fillWidth: true
                font.bold: true
                padding: 4
                GridLayout {
                    columns: 2
                    rowSpacing: 4
                    TULLabel {
                        text: "External NTC Functionality:   "
                    }
                    TULComboBox {
                        id: ntcCombo
                        objectName: "ntcCombo"
                        Layout.preferredWidth: 170
                        model: TL.ntcChoices
                        comboBoxColor: Theme.themeColor
                        onCurrentIndexChanged: {
                            if (!dialog.loading)
                                dialog.drawNtc()
                        }
                    }
                    TULLabel {
                        text: "Recovery Threshold:"
                    }
                    TULSpinBox {
                        id: ntcRelSpin
                        objectName: "ntcRelSpin"
                        enabled: ntcCombo.currentIndex !== 0
                        minimumValue: TL.ntcRecoveryMinimum(ntcTopSpin.value)
                        maximumValue: 100000
                        suffix: " Ω"
                        Layout.preferredWidth: 120
                        tulSpinBoxColor: Theme.themeColor
                    }
                    TULLabel {
                        text: "Top Trigger Threshold:"
                    }
                    TULSpinBox {
                        id: ntcTopSpin
                        objectName: "ntcTopSpin"
                        enabled: ntcCombo.currentIndex !== 0
                        minimumValue: TL.ntcTopMinimum(ntcBotSpin.value)
                        maximumValue: 100000
                        suffix: " Ω"
                        Layout.preferredWidth: 120
                        tulSpinBoxColor: Theme.themeColor
                    }
                    TULLabel {
                        text: "Bottom Trigger Threshold:"
                    }
                    TULSpinBox {
                        id: ntcBotSpin
                        objectName: "ntcBotSpin"
                        enabled: ntcCombo.currentIndex !== 0
                        minimumValue: 0
                        maximumValue: 100000
                        suffix: " Ω"
                        Layout.preferredWidth: 120
                        tulSpinBoxColor: Theme.themeColor
                    }
                    TULLabel {
                        text: "Minimum NTC Throttle:"
                    }
                    TULSpinBox {
                        id: ntcMinSpin
                        objectName: "ntcMinSpin"
                        enabled: ntcCombo.currentIndex !== 0
                        minimumValue: 0
                        maximumValue: 100000
                        suffix: " %"
                        Layout.preferredWidth: 120
                        tulSpinBoxColor: Theme.themeColor
                    }
                }
            }

            GroupBox {
                title: "DIMMER CONFIGURATION"
                visible: dialog.dimmerVisible && !dialog.isMV1
                Layout.fillWidth: true
                font.bold: true
                padding: 4
                GridLayout {
                    columns: 2
                    rowSpacing: 3
                    TULMainText {
                        Layout.columnSpan: 2
                        text: dialog.ttype === 1 ? "TRIAC/ELV Dimmer Model" : "0-10V Dimmer Profile"
                        color: Theme.themeColor
                    }
                    TULComboBox {
                        id: curveCombo
                        objectName: "curveCombo"
                        Layout.columnSpan: 2
                        Layout.preferredWidth: 320
                        comboBoxColor: Theme.themeColor
                        onCurrentIndexChanged: {
                            if (dialog.loading || dialog.mchange || currentIndex < 0)
                                return
                            if (dialog.ttype === 1)
                                dialog.chooseDimmer(currentIndex)
                            else
                                dialog.chooseCurve(currentIndex)
                        }
                    }
                    RowLayout {
                        Layout.columnSpan: 2
                        visible: dialog.ttype === 1
                        C1.ExclusiveGroup {
                            id: edgeGroup
                        }
                        TULRadioButton {
                            id: leadingRadio
                            objectName: "leadingEdge"
                            text: "Leading Edge"
                            exclusiveGroup: edgeGroup
                            enabled: dialog.curveEditable
                            checked: true
                            onClicked: dialog.leadingEdge = true
                        }
                        TULRadioButton {
                            id: trailingRadio
                            objectName: "trailingEdge"
                            text: "Trailing Edge"
                            exclusiveGroup: edgeGroup
                            enabled: dialog.curveEditable
                            onClicked: dialog.leadingEdge = false
                        }
                    }
                    RowLayout {
                        Layout.columnSpan: 2
                        visible: dialog.triacVisible
                        C1.ExclusiveGroup {
                            id: typeGroup
                        }
                        TULRadioButton {
                            id: triacRadio
                            objectName: "triacChoice"
                            text: "TRIAC/ELV Dimmer"
                            exclusiveGroup: typeGroup
                            onClicked: dialog.switchType(1)
                        }
                        TULRadioButton {
                            id: analogRadio
                            objectName: "analogChoice"
                            text: "0-10V Dimmer"
                            exclusiveGroup: typeGroup
                            checked: true
                            onClicked: dialog.switchType(0)
                        }
                    }

                    TULLabel {
                        text: "Isolated Dimming:"
                        visible: dialog.isolatedDriverGraph && dialog.ttype === 0
                    }
                    TULLabel {
                        text: "Values limited to \n8.7V max."
                        visible: dialog.isolatedDriverGraph && dialog.ttype === 0
                    }

                    TULLabel {
                        text: "Max Dimmer Threshold:"
                    }
                    Item {
                        implicitWidth: 120
                        implicitHeight: 24
                        TULSpinBox {
                            id: maxThrSpin
                            objectName: "maxThrSpin"
                            anchors.fill: parent
                            visible: dialog.curveEditable
                            minimumValue: minThrSpin.value
                            maximumValue: dialog.vt.maxThresholdMax
                            stepSize: dialog.vt.step
                            decimals: dialog.vt.decimals
                            suffix: dialog.vt.suffix
                            tulSpinBoxColor: Theme.themeColor
                        }
                        TULMainText {
                            objectName: "maxThrText"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !dialog.curveEditable
                            text: maxThrSpin.value.toFixed(dialog.vt.decimals) + dialog.vt.suffix
                            color: Theme.themeColor
                        }
                    }

                    TULLabel {
                        text: "Min Dimmer Threshold:"
                    }
                    Item {
                        implicitWidth: 120
                        implicitHeight: 24
                        TULSpinBox {
                            id: minThrSpin
                            objectName: "minThrSpin"
                            anchors.fill: parent
                            visible: dialog.curveEditable && !(dialog.ttype === 0 && dialog.logEdit)
                            minimumValue: 0
                            maximumValue: maxThrSpin.value
                            stepSize: dialog.vt.step
                            decimals: dialog.vt.decimals
                            suffix: dialog.vt.suffix
                            tulSpinBoxColor: Theme.themeColor
                        }
                        TULMainText {
                            objectName: "minThrText"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !minThrSpin.visible
                            text: (dialog.ttype === 0 && dialog.curveIndex === TL.logIndex
                                   ? dialog.logMinThreshold : minThrSpin.value)
                                  .toFixed(dialog.vt.decimals) + dialog.vt.suffix
                            color: Theme.themeColor
                        }
                    }

                    TULLabel {
                        text: "Driver Minimum Output:   "
                    }
                    Item {
                        implicitWidth: 120
                        implicitHeight: 24
                        TULSpinBox {
                            id: outMinSpin
                            objectName: "outMinSpin"
                            anchors.fill: parent
                            visible: dialog.minOutEditable
                            minimumValue: 0
                            maximumValue: 100
                            stepSize: 0.1
                            decimals: 1
                            suffix: "%"
                            tulSpinBoxColor: Theme.themeColor
                        }
                        TULMainText {
                            objectName: "outMinText"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !dialog.minOutEditable
                            text: outMinSpin.value.toFixed(1) + "%"
                            color: Theme.themeColor
                        }
                    }

                    TULLabel {
                        text: "Dim to Off:"
                    }
                    Item {
                        implicitWidth: 200
                        implicitHeight: 24
                        RowLayout {
                            anchors.fill: parent
                            visible: dialog.minOutEditable
                            C1.ExclusiveGroup {
                                id: dimGroup
                            }
                            TULRadioButton {
                                id: dimOnRadio
                                objectName: "dimToOffEnabled"
                                text: "Enabled"
                                exclusiveGroup: dimGroup
                                onClicked: dialog.switchDimToOff(true)
                            }
                            TULRadioButton {
                                id: dimOffRadio
                                objectName: "dimToOffDisabled"
                                text: "Disabled"
                                exclusiveGroup: dimGroup
                                checked: true
                                onClicked: dialog.switchDimToOff(false)
                            }
                        }
                        TULMainText {
                            objectName: "dimToOffText"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !dialog.minOutEditable
                            text: dialog.dimToOff ? "Enabled" : "Disabled"
                            color: Theme.themeColor
                        }
                    }

                    TULLabel {
                        text: "Driver On Threshold:"
                        visible: dialog.dimToOff
                    }
                    Item {
                        implicitWidth: 120
                        implicitHeight: 24
                        visible: dialog.dimToOff
                        TULSpinBox {
                            id: onSpin
                            objectName: "onSpin"
                            anchors.fill: parent
                            visible: dialog.minOutEditable
                            minimumValue: TL.onThresholdBounds(offSpin.value, dialog.ttype,
                                                               dialog.curveEditable,
                                                               dialog.vt.maximum).min
                            maximumValue: TL.onThresholdBounds(offSpin.value, dialog.ttype,
                                                               dialog.curveEditable,
                                                               dialog.vt.maximum).max
                            stepSize: dialog.vt.step
                            decimals: dialog.vt.decimals
                            suffix: dialog.vt.suffix
                            tulSpinBoxColor: Theme.themeColor
                        }
                        TULMainText {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !dialog.minOutEditable
                            text: onSpin.value.toFixed(dialog.vt.decimals) + dialog.vt.suffix
                            color: Theme.themeColor
                        }
                    }

                    TULLabel {
                        text: "Driver Off Threshold:"
                        visible: dialog.dimToOff
                    }
                    Item {
                        implicitWidth: 120
                        implicitHeight: 24
                        visible: dialog.dimToOff
                        TULSpinBox {
                            id: offSpin
                            objectName: "offSpin"
                            anchors.fill: parent
                            visible: dialog.minOutEditable
                            minimumValue: 0
                            maximumValue: dialog.vt.maximum
                            stepSize: dialog.vt.step
                            decimals: dialog.vt.decimals
                            suffix: dialog.vt.suffix
                            tulSpinBoxColor: Theme.themeColor
                        }
                        TULMainText {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !dialog.minOutEditable
                            text: offSpin.value.toFixed(dialog.vt.decimals) + dialog.vt.suffix
                            color: Theme.themeColor
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }

            RowLayout {
                spacing: 12
                TULButton {
                    objectName: "programButton"
                    text: "Program"
                    enabled: dialog.currentOk
                    Layout.preferredWidth: 110
                    tulButtonColor: Theme.themeColor
                    onActivated: dialog.program()
                }
                TULButton {
                    objectName: "cancelButton"
                    text: "  Cancel  "
                    Layout.preferredWidth: 110
                    tulButtonColor: Theme.themeColor
                    onActivated: {
                        dialog.returnValue = -1
                        ticker.stop()
                        dialog.close()
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: dialog.anyChart
            TULAnalogChart {
                id: analogChart
                objectName: "analogChart"
                anchors.fill: parent
                visible: dialog.analogShown
                cvAware: dialog.cvAware
            }
            TULTriacChart {
                id: triacChart
                objectName: "triacChart"
                anchors.fill: parent
                visible: dialog.triacShown
                source: dataSource
            }
            TULNtcChart {
                id: ntcChart
                objectName: "ntcChart"
                anchors.fill: parent
                visible: dialog.ntcShown
            }
        }
    }
}
