import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import QtQuick.Extras 1.4
import QtQuick.Controls.Styles 1.4
import QtCharts 2.2
import "../components"
import "../style"
import "../js/lotpanel.js" as LP
import "../js/fixturerows.js" as FR

// The lot programming panel: the configuration in use and the label printer,
// the lot's progress and notifications, the log folder and the network
// database, and the buttons that start, pause, resume and abort a lot.
TULMainBackground {
    id: panel
    objectName: "stockConfigView"

    property var gui: null
    property var printer: null
    property var dialogs: null
    // the window: where the selection window opens beside it, its mode, the
    // driver's model and range maxima, and what the last reprint came to
    property rect windowFrame: Qt.rect(0, 0, 0, 0)
    property bool designMode: false
    property string modelNumber: ""
    property var printResult: ({ ok: true, text: "" })
    // the configuration the lot was started with: what the panel shows for it
    property var lotRow: null
    // a lot over several fixtures: one row each above the notification box;
    // empty with one fixture
    property var fixtureRows: []
    // the fixture row whose driver the sidebar shows
    property int shownFixture: 0
    // with several fixtures, what the notification box shows of all their
    // events ({ color, text, caution }); null: the controller's own notice
    property var gangNote: null
    // the sidebar stays usable unless a lot holds it
    property bool sidebarEnabled: true

    // idle, running, paused, aborted, invalid
    property string lotState: "idle"
    // a lot was started and has not ended yet
    property bool lotActive: false
    property bool filesEnabled: true
    readonly property color stockConfigColor: Theme.themeColor
    // the notification box's colour, as the controller named it
    property string noteColorName: "transparent"
    readonly property var buttons: LP.buttonStates(lotState, networkCheck.isToggled, lotActive)
    // the lot's line figures from the records store; empty without a store
    readonly property var metrics: gui !== null ? gui.lineMetrics : ({})
    // the controller reads the lot back only for a view that shows its figures
    Binding {
        target: gui
        property: "lineMetricsShown"
        value: true
        when: gui !== null
    }

    signal printerPortRequested()
    signal retryPrintRequested()
    signal lotStarted(string lotID)
    signal fixtureChosen(int index)
    // the second press of "Abort Lot Programming": the lot ends
    signal abortRequested()

    border.color: Theme.lotPanelBorderColor

    function setLotState(state) {
        lotState = state
        var b = LP.buttonStates(state, networkCheck.isToggled, lotActive)
        if (b.files !== null)
            filesEnabled = b.files
        sidebarEnabled = b.sidebar
    }

    // the window's start-up fills the fields from the controller
    function prepare() {
        successText.visible = false
        errorText.visible = false
        folderField.text = gui.dataFolder
        networkCheck.isToggled = gui.useRemoteConfig
        filesEnabled = !networkCheck.isToggled
        databaseField.text = gui.remoteConfigFile
    }

    // every status refresh; a running lot keeps its list as it started
    function refreshFiles() {
        filesEnabled = !networkCheck.isToggled && !lotActive
    }

    function clearRange() {
        rangeCaption.text = ""
        rangeValue.text = ""
    }

    function showValues(v) {
        currentValue.text = v.current
        voltageValue.text = v.voltage
        if (v.rangeCaption !== undefined)
            rangeCaption.text = v.rangeCaption
        rangeValue.text = v.rangeValue
    }

    function drawCycles() {
        var p = LP.cyclePlot(metrics.cycles)
        cycleX.min = p.xMin
        cycleX.max = p.xMax
        cycleY.max = p.yMax
        fillSeries(passSeries, p.pass)
        fillSeries(failSeries, p.fail)
    }

    function fillSeries(series, points) {
        series.clear()
        for (var i = 0; i < points.length; ++i)
            series.append(points[i].x, points[i].y)
    }

    onMetricsChanged: drawCycles()

    onGangNoteChanged: {
        if (gangNote === null)
            return
        noteColorName = gangNote.color
        if (gangNote.caution)
            errorText.text = gangNote.text
        else
            successText.text = gangNote.text
        successText.visible = !gangNote.caution
        errorText.visible = gangNote.caution
    }

    function startPressed() {
        if (LP.startAction(gui.paused) === "resume") {
            setLotState("running")
            gui.paused = 0
            return
        }
        // the selection window is a window of its own: not from inside the press
        dialogs.later(openSelection)
    }

    function abortPressed() {
        switch (LP.abortAction(gui.paused, lotActive)) {
        case "idle":
            setLotState("idle")
            break
        case "pause":
            setLotState("paused")
            gui.paused = 1
            break
        case "abort":
            // the controller ends the lot at once and reports it done
            setLotState("aborted")
            abortRequested()
            break
        }
    }

    function openSelection() {
        var component = Qt.createComponent("../dialogs/StockConfigDialog.qml")
        if (component.status !== Component.Ready) {
            console.warn("StockConfigDialog:", component.errorString())
            return
        }
        var win = windowFrame
        // reading the model list selects its first model in the controller
        var models = gui.models
        var dlg = component.createObject(panel, {
            x: win.x + win.width - 620,
            y: win.y,
            // several models: the list's steps load the table
            rows: models.length > 1 ? [] : gui.jsonstring,
            models: models,
            editable: LP.editButtonsShown(!designMode, networkCheck.isToggled),
            gui: gui,
            dialogs: dialogs
        })
        dlg.finished.connect(function () {
            selectionClosed(dlg)
            dlg.destroy()
        })
        dlg.configClicked.connect(function () {
            var row = dlg.rows[dlg.selRow]
            gui.configDriver(row)
            showValues(LP.programValues(row))
        })
        dlg.show()
        dlg.loadModels(LP.modelIndex(dlg.models, modelNumber))
    }

    function selectionClosed(dlg) {
        if (dlg.selRow < 0 || dlg.quantity <= 0)
            return
        var row = dlg.rows[dlg.selRow]
        lotRow = row
        showValues(LP.lotValues(row, gui.morvaType))
        // a lot handed to a satellite runs there, not here
        lotActive = dlg.satellite === 0
        setLotState("running")
        lotStarted(dlg.lotID)
        gui.allowedToEditEngParams = true
        gui.configLot(row, dlg.lotID, dlg.quantity, dlg.satellite)
    }

    function chooseFolder() {
        dialogs.folder("Select Folder", LP.dialogStartUrl(folderField.text), function (url) {
            if (url === "")
                return
            gui.dataFolder = LP.urlToPath(url)
            gui.fixDatafolderSeparators()
        })
    }

    function chooseDatabase() {
        dialogs.openFile("Select Database", LP.dialogStartUrl(databaseField.text),
                         "NUV Database Files (*.json)", function (url) {
            if (url === "")
                return
            gui.remoteConfigFile = LP.urlToPath(url)
            gui.fixConfigFolderSeparators()
        })
    }

    function importFile() {
        dialogs.openFile("Import Config File", "", "NUV Driver Config Files(*.ecfg)",
                         function (url) {
            if (url === "")
                return
            gui.towrite = false
            gui.importingConfig = true
            gui.paramFile = url
        })
    }

    function exportFile() {
        dialogs.saveFile("Export Config File", "", "NUV Driver Config Files(*.ecfg)",
                         function (url) {
            if (url === "")
                return
            gui.importingConfig = true
            gui.configDBStr = url
        })
    }

    Connections {
        target: panel.gui
        ignoreUnknownSignals: true
        function onStockConfigValuesChanged() {
            // the right model arrived: the lot runs on with its configuration
            if (panel.lotActive && panel.lotState === "invalid")
                panel.setLotState("running")
            var v = LP.valuesAfterRecordChange(panel.lotActive ? panel.lotRow : null,
                                               panel.gui.morvaType)
            if (v !== null)
                panel.showValues(v)
        }
        function onInvalidStockConfigValues() {
            panel.setLotState("invalid")
            panel.showValues({ current: "", voltage: "", rangeValue: "" })
        }
        function onLotHeld(why) {
            // nothing of the last driver could be kept: Start goes on once it can
            panel.setLotState("paused")
        }
        function onLotConfigurationDone(t) {
            panel.lotActive = false
            panel.setLotState("idle")
        }
        function onNotificationChanged(t) {
            if (panel.gangNote !== null)
                return
            panel.noteColorName = panel.gui.notificationColor
            var n = LP.noteTexts(t, panel.gui.reportFile)
            if (n === null)
                return
            if (n.success !== undefined)
                successText.text = n.success
            if (n.error !== undefined)
                errorText.text = n.error
            successText.visible = n.successVisible
            errorText.visible = n.errorVisible
        }
        function onUseRemoteConfigChanged() {
            networkCheck.isToggled = panel.gui.useRemoteConfig
        }
        function onDataFolderChanged() {
            panel.gui.fixDatafolderSeparators()
            folderField.text = panel.gui.dataFolder
        }
        function onRemoteConfigFileChanged() {
            panel.gui.fixConfigFolderSeparators()
            databaseField.text = panel.gui.remoteConfigFile
        }
    }

    Connections {
        target: panel.printer
        ignoreUnknownSignals: true
        function onConnectedChanged(connected) {
            printerMark.checked = connected
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 4

        GroupBox {
            title: "LED DRIVER PARAMETERS USED FOR LOT PROGRAMMING "
            Layout.fillWidth: true
            font.bold: true
            padding: 4
            topPadding: 18
            GridLayout {
                anchors.fill: parent
                columns: 4
                columnSpacing: 8
                rowSpacing: 1
                TULLabel { text: "Configuration Tool Mode:" }
                TULMainText {
                    text: "Non Engineering (Trim Only)"
                    Layout.columnSpan: 3
                }
                TULLabel { text: "Operating Current:" }
                TULMainText {
                    id: currentValue
                    objectName: "lotCurrentValue"
                    Layout.preferredWidth: 140
                }
                TULLabel { text: "Operating Voltage:" }
                TULMainText {
                    id: voltageValue
                    objectName: "lotVoltageValue"
                    Layout.fillWidth: true
                }
                TULLabel {
                    id: rangeCaption
                    text: "Range:"
                }
                TULMainText {
                    id: rangeValue
                    objectName: "lotRangeValue"
                    Layout.columnSpan: 3
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                RowLayout {
                    Layout.columnSpan: 4
                    Layout.topMargin: 2
                    TULButton {
                        objectName: "selectPrinterPortButton"
                        text: "Select Printer Port"
                        Layout.preferredWidth: 170
                        Layout.preferredHeight: 26
                        onActivated: panel.printerPortRequested()
                    }
                    TULButton {
                        objectName: "retryPrintButton"
                        text: "Retry Print"
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 26
                        onActivated: panel.retryPrintRequested()
                    }
                    TULRadioButton {
                        id: printerMark
                        objectName: "printerConnectionMark"
                        text: "Printer Connection"
                        enabled: false
                        checked: false
                    }
                }
                // a row of its own, wrapped: the whole notice is read, never cut
                TULMainText {
                    id: printerMessage
                    objectName: "printerMessage"
                    text: panel.printResult.text
                    color: panel.printResult.ok ? Theme.themeColor : Theme.failColor
                    visible: text !== ""
                    Layout.columnSpan: 4
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    wrapMode: Text.Wrap
                }
            }
        }

        GroupBox {
            title: "LOT CONFIGURATION PROCESS"
            Layout.fillWidth: true
            Layout.fillHeight: true
            font.bold: true
            padding: 4
            topPadding: 18
            ColumnLayout {
                anchors.fill: parent
                spacing: 3
                GridLayout {
                    columns: 6
                    columnSpacing: 6
                    rowSpacing: 1
                    Layout.fillWidth: true
                    TULLabel { text: "Lot ID:" }
                    TULMainText {
                        objectName: "lotIdValue"
                        text: panel.gui !== null ? panel.gui.lotID : ""
                        Layout.preferredWidth: 120
                        elide: Text.ElideRight
                    }
                    TULLabel { text: "Lot Quantity:" }
                    TULMainText {
                        objectName: "lotQtyValue"
                        text: panel.gui !== null ? panel.gui.lotQty : ""
                        Layout.preferredWidth: 50
                    }
                    TULLabel { text: "Drivers Configured In Lot:" }
                    TULMainText {
                        objectName: "lotDoneValue"
                        text: panel.gui !== null ? panel.gui.lotQtyDone + " of " + panel.gui.lotQty
                                                 : ""
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TULLabel { text: "CSV Log Folder Location: " }
                    TULTextField {
                        id: folderField
                        objectName: "folderField"
                        readOnly: true
                        font.pointSize: 7.5
                        Layout.fillWidth: true
                    }
                    TULButton {
                        objectName: "selectFolderButton"
                        text: "Select Folder"
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 26
                        onActivated: panel.chooseFolder()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TULCheckBox {
                        id: networkCheck
                        objectName: "networkCheck"
                        text: "Use Network Database"
                        isToggled: false
                        onIsToggledChanged: {
                            if (panel.gui === null)
                                return
                            if (panel.gui.useRemoteConfig !== isToggled)
                                panel.gui.useRemoteConfig = isToggled
                            panel.filesEnabled = !isToggled
                        }
                    }
                    TULTextField {
                        id: databaseField
                        objectName: "databaseField"
                        readOnly: true
                        font.pointSize: 7.5
                        backgroundColor: networkCheck.isToggled ? "white" : Theme.panelColor
                        Layout.fillWidth: true
                    }
                    TULButton {
                        objectName: "selectDatabaseButton"
                        text: "Select Database"
                        enabled: networkCheck.isToggled
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 26
                        onActivated: panel.chooseDatabase()
                    }
                }
                FixtureRowsView {
                    id: fixtureRowsView
                    rows: panel.fixtureRows
                    shownIndex: panel.shownFixture
                    visible: panel.fixtureRows.length > 0
                    onFixtureChosen: panel.fixtureChosen(index)
                    Layout.fillWidth: true
                }
                Rectangle {
                    id: noteRect
                    objectName: "noteRect"
                    Layout.fillWidth: true
                    Layout.preferredHeight: FR.noteHeight(164, fixtureRowsView.visible
                                                          ? fixtureRowsView.implicitHeight + 3 : 0)
                    // a short window takes its room from the box, never from the buttons
                    Layout.fillHeight: true
                    Layout.minimumHeight: FR.noteMinimum
                    color: panel.noteColorName
                    border.color: Theme.noteBorderColor
                    border.width: 1
                    TULMainText {
                        objectName: "noteTitle"
                        text: LP.noteTitle(panel.noteColorName)
                        anchors.top: parent.top
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.topMargin: 4
                    }
                    TULSuccessText {
                        id: successText
                        objectName: "successText"
                        // a long notice shrinks to the box rather than spill over it
                        width: parent.width - 16
                        height: parent.height - 24
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 9
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignHCenter
                        visible: false
                        color: LP.successTextColor(panel.noteColorName)
                    }
                    TULCautionText {
                        id: errorText
                        objectName: "errorText"
                        // a long notice shrinks to the box rather than spill over it
                        width: parent.width - 16
                        height: parent.height - 24
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 9
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignHCenter
                        visible: false
                        color: LP.errorTextColor(panel.noteColorName)
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    color: Theme.themeColor
                    radius: Theme.radius
                    Gauge {
                        id: gauge
                        objectName: "lotGauge"
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        orientation: Qt.Horizontal
                        minimumValue: 0
                        maximumValue: LP.gaugeMaximum(panel.gui !== null ? panel.gui.lotQty : 0)
                        value: panel.gui !== null ? Math.min(panel.gui.lotQtyDone, maximumValue) : 0
                        tickmarkStepSize: LP.gaugeTickStep(maximumValue)
                        minorTickmarkCount: 0
                        font.pixelSize: 10
                        style: GaugeStyle {
                            valueBar: Rectangle {
                                implicitWidth: 28
                                color: "white"
                            }
                            tickmark: Rectangle {
                                implicitWidth: 2
                                implicitHeight: 6
                                color: "white"
                            }
                            tickmarkLabel: Text {
                                text: styleData.value
                                color: "white"
                                font.pixelSize: 10
                            }
                        }
                    }
                }
                GridLayout {
                    columns: 2
                    columnSpacing: 8
                    rowSpacing: 4
                    Layout.alignment: Qt.AlignHCenter
                    TULButton {
                        id: startButton
                        objectName: "startLotButton"
                        text: "Start Lot Programming/Config Database"
                        Layout.preferredWidth: 300
                        Layout.preferredHeight: 28
                        enabled: panel.buttons.start
                        onActivated: panel.startPressed()
                    }
                    TULButton {
                        id: abortButton
                        objectName: "abortLotButton"
                        text: "Abort Lot Programming"
                        Layout.preferredWidth: 300
                        Layout.preferredHeight: 28
                        enabled: panel.buttons.abort
                        onActivated: panel.abortPressed()
                    }
                    TULButton {
                        id: importButton
                        objectName: "importButton"
                        text: "Import Config File"
                        Layout.preferredWidth: 300
                        Layout.preferredHeight: 28
                        enabled: panel.filesEnabled
                        onActivated: panel.importFile()
                    }
                    TULButton {
                        id: exportButton
                        objectName: "exportButton"
                        text: "Export Config File"
                        Layout.preferredWidth: 300
                        Layout.preferredHeight: 28
                        enabled: panel.filesEnabled
                        onActivated: panel.exportFile()
                    }
                }
            }
        }

        GroupBox {
            title: "LINE METRICS"
            Layout.fillWidth: true
            Layout.preferredHeight: 94
            font.bold: true
            padding: 4
            topPadding: 18
            RowLayout {
                anchors.fill: parent
                spacing: 6
                GridLayout {
                    columns: 4
                    columnSpacing: 6
                    rowSpacing: 1
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    TULLabel { text: "Drivers:" }
                    TULMainText {
                        objectName: "metricsDrivers"
                        text: panel.metrics.drivers !== undefined ? panel.metrics.drivers : "\u2014"
                        Layout.preferredWidth: 64
                    }
                    TULLabel { text: "First Pass:" }
                    TULMainText {
                        objectName: "metricsFirstPass"
                        text: LP.yieldText(panel.metrics)
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    TULLabel { text: "Last 10 Min:" }
                    TULMainText {
                        objectName: "metricsRecentRate"
                        text: LP.rateText(panel.metrics.recentPerHour)
                        Layout.preferredWidth: 64
                    }
                    TULLabel { text: "Lot Average:" }
                    TULMainText {
                        objectName: "metricsLotRate"
                        text: LP.rateText(panel.metrics.lotPerHour)
                        Layout.fillWidth: true
                    }
                    TULLabel { text: "Failures:" }
                    TULMainText {
                        objectName: "metricsFailures"
                        text: LP.failuresText(panel.metrics.failures)
                        Layout.columnSpan: 3
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                }
                ChartView {
                    id: cycleChart
                    objectName: "metricsChart"
                    Layout.preferredWidth: 260
                    Layout.fillHeight: true
                    antialiasing: true
                    legend.visible: false
                    backgroundColor: "white"
                    backgroundRoundness: Theme.radius
                    margins.top: 2
                    margins.bottom: 2
                    margins.left: 2
                    margins.right: 2
                    ValueAxis {
                        id: cycleX
                        min: 0
                        max: 5
                        // the driver's number needs no scale: the order shows it
                        labelsVisible: false
                        gridVisible: false
                        tickCount: 2
                        labelsFont.pixelSize: 9
                    }
                    ValueAxis {
                        id: cycleY
                        min: 0
                        max: 10
                        tickCount: 2
                        labelFormat: "%.0f s"
                        labelsFont.pixelSize: 9
                    }
                    ScatterSeries {
                        id: passSeries
                        objectName: "metricsPassSeries"
                        axisX: cycleX
                        axisY: cycleY
                        color: Theme.passColor
                        borderColor: Theme.passColor
                        markerSize: 7
                    }
                    ScatterSeries {
                        id: failSeries
                        objectName: "metricsFailSeries"
                        axisX: cycleX
                        axisY: cycleY
                        color: Theme.failColor
                        borderColor: Theme.failColor
                        markerSize: 7
                    }
                }
            }
        }
    }
}
